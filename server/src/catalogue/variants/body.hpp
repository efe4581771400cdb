#pragma once

// A variant as a request body gives it: the reading that creating a product, a variant and a grid
// of variants share with changing one.

#include "catalogue/records.hpp"
#include "catalogue/variants/records.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zelko::catalogue::variants {

// The fields of a variant body, each nullopt when the body does not carry it.
struct VariantFields {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> sku, barcode, description;
  std::optional<std::optional<Money>> display_price, floor_price, cost_price, wholesale_price;
  std::optional<bool> negotiable;
};
VariantFields read_variant_fields(BodyReader& in);

// A new variant of a product of that type, every field error of the body at once.
Result<NewVariant> read_new_variant(const nlohmann::json& body, std::string_view product_type);

// The refusals as one error, like the body reader gives them.
void refuse_all(BodyReader& in, const Refusals& refusals);

}  // namespace zelko::catalogue::variants
