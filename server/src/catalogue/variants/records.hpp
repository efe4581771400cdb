#pragma once

// The variants' rows: creation, changes, moves between products, packs.

#include "catalogue/variants/rules.hpp"
#include "core/money.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::catalogue::variants {

struct NewVariant {
  std::string name = "Standard";
  std::optional<std::string> sku, barcode, description;
  Money display_price, floor_price, cost_price;
  std::optional<Money> wholesale_price;
  bool negotiable = true;
  std::optional<std::string> size, color;  // the grid's values
};
std::int64_t insert_variant(db::Connection& db, std::int64_t product_id, const NewVariant& v);
// The rows written in their order, in a few statements.
void insert_variants(db::Connection& db, std::int64_t product_id, const std::vector<const NewVariant*>& rows);

// What a change gives, each nullopt when the body leaves it; an inner nullopt clears it.
struct VariantChanges {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> sku, barcode, description;
  std::optional<Money> display_price, floor_price;
  std::optional<std::optional<Money>> cost_price, wholesale_price;  // a cleared cost is 0
  std::optional<bool> negotiable, is_active;
};
void update_variant_row(db::Connection& db, std::int64_t variant_id, const VariantChanges& c);

std::optional<VariantState> variant_state(db::Connection& db, std::int64_t variant_id);
ActiveNames active_names(db::Connection& db, std::int64_t product_id);
// Every variant of the product, the inactive ones too, at a display and floor price of 0.
void zero_sale_prices(db::Connection& db, std::int64_t product_id);
void delete_variant_row(db::Connection& db, std::int64_t variant_id);
// The variants of a product, in creation order, the inactive ones too when asked.
std::vector<std::int64_t> variant_ids(db::Connection& db, std::int64_t product_id, bool with_inactive);
// The name and grid values of every variant of the product, the inactive ones too.
std::vector<Naming> variant_namings(db::Connection& db, std::int64_t product_id);

struct Placement {
  std::int64_t product_id = 0;
  std::string base_unit;
  std::string name;  // the variant's
};
// The variant's product and its stock unit.
std::optional<Placement> placement(db::Connection& db, std::int64_t variant_id);
std::optional<std::string> product_base_unit(db::Connection& db, std::int64_t product_id);
void set_variant_product(db::Connection& db, std::int64_t variant_id, std::int64_t product_id);
void rename_variant(db::Connection& db, std::int64_t variant_id, const std::string& name);
bool has_active_variant(db::Connection& db, std::int64_t product_id);

// ---- packs ----
nlohmann::json bundle_items_json(db::Connection& db, std::int64_t bundle_id);
std::vector<std::int64_t> component_ids(db::Connection& db, std::int64_t bundle_id);
bool bundle_item_exists(db::Connection& db, std::int64_t bundle_id, std::int64_t component_id);
std::int64_t insert_bundle_item(db::Connection& db, std::int64_t bundle_id, std::int64_t component_id,
                                std::int64_t quantity);
// The item when it is one of the bundle's.
bool is_item_of(db::Connection& db, std::int64_t item_id, std::int64_t bundle_id);
void delete_bundle_item_row(db::Connection& db, std::int64_t item_id);
// The bundle flag follows whether the variant still holds items.
void refresh_bundle_flag(db::Connection& db, std::int64_t variant_id);

}  // namespace zelko::catalogue::variants
