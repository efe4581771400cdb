/*
 * Judges prices, activity and names from the values passed in, without reading the database, so
 * handlers and service can share the rules. An empty Refusals means that the request is accepted.
 * Names are compared through name_key.
 */
#include "catalogue/variants/rules.hpp"

#include "catalogue/rules.hpp"

namespace zelko::catalogue::variants {

Refusals price_refusals(std::string_view product_type, Money display, Money floor) {
  Refusals out;
  if (!is_stock_only_type(product_type)) {
    // Equal prices pass: with a display price of 500, a floor of 500 is accepted and 501 refused.
    if (floor > display) out.emplace_back("floor_price", "Le prix plancher ne peut pas dépasser le prix affiché.");
    return out;
  }
  const char* text = "Un article de stock (matière première, consommable) n'a pas de prix de vente : 0 attendu.";
  if (!display.is_zero()) out.emplace_back("display_price", text);
  if (!floor.is_zero()) out.emplace_back("floor_price", text);
  return out;
}

Refusals change_refusals(const VariantState& state, std::optional<Money> display, std::optional<Money> floor,
                         std::optional<bool> is_active) {
  // Stored prices fill the gaps: with 1000 displayed and a floor of 800, sending only a display
  // price of 700 is refused, on floor_price.
  auto out =
      price_refusals(state.product_type, display.value_or(state.display_price), floor.value_or(state.floor_price));
  if (is_active && *is_active && !state.product_active)
    out.emplace_back("is_active", "Le produit est inactif : réactivez d'abord le produit.");
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return name_key(a) == name_key(b); }

std::optional<std::string> name_taken(const ActiveNames& active, std::string_view name,
                                      std::optional<std::int64_t> self) {
  // On a creation self is nullopt, which equals no id, so every entry is compared.
  for (const auto& [id, other] : active)
    if (id != self && same_name(other, name)) return other;
  return std::nullopt;
}

std::string name_taken_text(const std::string& existing) {
  return "Ce produit a déjà une variante « " + existing + " ».";
}

}  // namespace zelko::catalogue::variants
