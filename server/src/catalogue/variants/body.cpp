/*
 * Reads the JSON of a variant into typed fields and, for a new variant, fills in the defaults.
 * Fields and price rules report to the same body reader, so read_new_variant can return their
 * refusals together. The nested optionals keep an absent field apart from a null one; creation
 * flattens the two.
 */
#include "catalogue/variants/body.hpp"

namespace zelko::catalogue::variants {

VariantFields read_variant_fields(BodyReader& in) {
  VariantFields f;
  f.name = in.name("name", "Le nom de la variante est obligatoire.", 120);
  f.sku = in.text("sku", 64);
  f.barcode = in.text("barcode", 64);
  f.description = in.text("description", 500);
  f.display_price = in.money("display_price");
  f.floor_price = in.money("floor_price");
  f.cost_price = in.money("cost_price");
  f.wholesale_price = in.money("wholesale_price");
  f.negotiable = in.boolean("negotiable");
  return f;
}

void refuse_all(BodyReader& in, const Refusals& refusals) {
  for (const auto& [field, text] : refusals) in.refuse(field, text);
}

Result<NewVariant> read_new_variant(const nlohmann::json& body, std::string_view product_type) {
  if (!body.is_object()) return field_error("variants", "Chaque variante doit être un objet JSON.");
  BodyReader in(body);
  const auto f = read_variant_fields(in);
  NewVariant v;
  // An absent or null price counts as 0 here, before the reader is checked, so that the price
  // rules can run and add their refusals to the others.
  v.display_price = f.display_price && *f.display_price ? **f.display_price : Money{};
  v.floor_price = f.floor_price && *f.floor_price ? **f.floor_price : Money{};
  refuse_all(in, price_refusals(product_type, v.display_price, v.floor_price));
  if (!in.ok()) return in.error();
  const auto none = std::optional<std::string>{};
  // Defaults are applied only once the reader has no refusal left to report.
  v.name = f.name.value_or("Standard");
  v.sku = f.sku.value_or(none);
  v.barcode = f.barcode.value_or(none);
  v.description = f.description.value_or(none);
  v.cost_price = f.cost_price && *f.cost_price ? **f.cost_price : Money{};
  v.wholesale_price = f.wholesale_price.value_or(std::nullopt);
  v.negotiable = f.negotiable.value_or(true);
  return v;
}

}  // namespace zelko::catalogue::variants
