#pragma once

// The products' rows: creation, changes, removal, and the sales count behind the popular list.

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelko::catalogue::products {

// What a product is, kept as its name in the rows; one mapping each way.
enum class ProductType { FinishedGood, Intermediate, RawMaterial, Consumable, Service };
std::string_view product_type_name(ProductType type);
std::optional<ProductType> product_type_from(std::string_view name);

// How its quantities are measured besides units.
enum class DimensionMode { None, LengthM, AreaM2, WeightKg, VolumeM3 };
std::string_view dimension_mode_name(DimensionMode mode);
std::optional<DimensionMode> dimension_mode_from(std::string_view name);

// The free texts of a product, each one a column of the same name.
inline constexpr const char* kProductTexts[] = {"description", "category", "family", "brand", "collection", "unit"};

struct NewProduct {
  std::string name;
  std::map<std::string, std::optional<std::string>> texts;  // of kProductTexts
  std::string base_unit = "piece";
  int precision = 0;
  DimensionMode dimension_mode = DimensionMode::None;
  ProductType product_type = ProductType::FinishedGood;
  bool sold_by_weight = false;
};
std::int64_t insert_product(db::Connection& db, const NewProduct& p, const std::string& created_at);

// What a change gives, each nullopt when the body leaves it.
struct ProductChanges {
  std::optional<std::string> name, base_unit;
  std::map<std::string, std::optional<std::string>> texts;  // of kProductTexts
  std::optional<DimensionMode> dimension_mode;
  std::optional<ProductType> product_type;
  std::optional<int> precision;
  std::optional<bool> sold_by_weight, is_active;
};
void update_product_row(db::Connection& db, std::int64_t product_id, const ProductChanges& c);

// A variant of the product with a display or floor price other than 0.
std::vector<std::int64_t> all_variant_ids(db::Connection& db, std::int64_t product_id);
void delete_product_row(db::Connection& db, std::int64_t product_id);

// Products by the number of sales that carried them, in one store or all.
nlohmann::json popularity_json(db::Connection& db, std::optional<std::int64_t> store_id);

}  // namespace zelko::catalogue::products
