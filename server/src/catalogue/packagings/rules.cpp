/*
 * Checks a list of packagings as a whole, for repeated names, a second base unit and floor prices
 * above display prices, and returns the first refusal met, or nothing.
 */
#include "catalogue/packagings/rules.hpp"

#include "catalogue/rules.hpp"

#include <set>

namespace zelko::catalogue::packagings {

std::optional<Error> list_refusal(const std::vector<NewPackaging>& rows) {
  auto refuse = [](std::size_t i, const char* field, const std::string& text) {
    return Error::bad_input(text).field("packagings." + std::to_string(i) + "." + field, text);
  };
  std::set<std::string> names;
  bool base = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (!names.insert(name_key(r.name)).second)
      return refuse(i, "name", "Deux conditionnements portent le nom « " + r.name + " ».");
    // Only a second base is refused; a list without one passes here.
    if (r.is_base && base)
      return refuse(i, "is_base", "Un seul conditionnement peut être la référence (unité de base).");
    base = base || r.is_base;
    // The test needs both prices, so a row with one of them missing passes, as does a floor equal
    // to the display price.
    if (r.display && r.floor && *r.floor > *r.display)
      return refuse(i, "floor_price", "Le prix plancher ne peut pas dépasser le prix affiché.");
  }
  return std::nullopt;
}

}  // namespace zelko::catalogue::packagings
