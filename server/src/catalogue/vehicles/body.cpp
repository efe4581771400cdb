/*
 * Reads a vehicle from a request body through BodyReader, gathering refusals under their fields so
 * that one answer can report several, and yields fields only when none was raised.
 */
#include "catalogue/vehicles/body.hpp"

#include "http/body.hpp"

namespace zelko::catalogue::vehicles {

std::optional<VehicleFields> read_vehicle(BodyReader& in) {
  VehicleFields v;
  auto make = in.name("make", "La marque est obligatoire.", 60);
  if (!in.has("make")) in.refuse("make", "La marque est obligatoire.");
  auto model = in.name("model", "Le modèle est obligatoire.", 60);
  if (!in.has("model")) in.refuse("model", "Le modèle est obligatoire.");
  auto from = in.integer("year_from");
  auto to = in.integer("year_to");
  auto trim = in.text("trim", 80);
  // The year's inner optional may be empty: a null year passes as no year.
  auto year_ok = [](std::optional<std::int64_t> y) { return !y || (*y >= 1900 && *y <= 2100); };
  if (from && !year_ok(*from)) in.refuse("year_from", "Année invalide.");
  if (to && !year_ok(*to)) in.refuse("year_to", "Année invalide.");
  // Needs both years: 2020 to 2015 is refused under year_to, 2018 to 2018 passes.
  if (from && to && *from && *to && **from > **to) in.refuse("year_to", "L'année de fin précède l'année de début.");
  // Must precede the dereferences of make and model below.
  if (!in.ok()) return std::nullopt;
  v.make = *make;
  v.model = *model;
  v.year_from = from.value_or(std::nullopt);
  v.year_to = to.value_or(std::nullopt);
  v.trim = trim.value_or(std::nullopt);
  // A trim of spaces only becomes no trim.
  if (v.trim) {
    v.trim = http::trim(*v.trim);
    if (v.trim->empty()) v.trim.reset();
  }
  return v;
}

}  // namespace zelko::catalogue::vehicles
