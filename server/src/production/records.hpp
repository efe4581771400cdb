#pragma once

// Production's rows: recipes and their lines, orders, batches and the shares of a batch.

#include "core/money.hpp"
#include "db/database.hpp"
#include "production/rules.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::production {

std::string_view code(OrderStatus status);
std::optional<OrderStatus> order_status_of(std::string_view text);

// "SKU · Produit — Variante", as every production screen names a variant.
std::optional<std::string> variant_label(db::Connection& db, std::int64_t variant_id);

// Active recipes by name, with their lines.
std::vector<Recipe> active_recipes(db::Connection& db);
// A recipe, archived or not.
std::optional<Recipe> load_recipe(db::Connection& db, std::int64_t id);
// The recipes met by following the next steps from `first` (itself included), each once.
std::map<std::int64_t, Recipe> load_chain(db::Connection& db, std::int64_t first);
// Where each active recipe points.
std::map<std::int64_t, std::optional<std::int64_t>> next_links(db::Connection& db);
nlohmann::json recipe_json(const Recipe& r);
// Writes the recipe's fields and replaces its lines; a new recipe when `id` is 0. Returns its id.
std::int64_t save_recipe(db::Connection& db, const Recipe& r, const std::string& now);
void archive_recipe(db::Connection& db, std::int64_t id, const std::string& now);
// Whether draft or started orders use the recipe.
bool recipe_has_open_orders(db::Connection& db, std::int64_t id);

struct BatchRow {
  std::int64_t id = 0;
  std::int64_t order_id = 0;
  std::string batch_code;
  std::int64_t variant_id = 0;
  std::int64_t store_id = 0;
  Quantity quantity, secondary_quantity;
  std::optional<std::string> expiry_date;
  std::string created_at;
};

struct OrderRow {
  std::int64_t id = 0;
  std::string reference;
  std::int64_t bom_id = 0;
  std::string bom_name;
  std::int64_t store_id = 0;
  Quantity planned_quantity;
  std::optional<Quantity> produced_quantity;
  std::optional<Money> unit_cost, total_cost;
  std::optional<std::int64_t> parent_order_id;
  OrderStatus status = OrderStatus::Draft;
  std::optional<std::string> batch_code, expiry_date;
};
// Newest first.
std::vector<OrderRow> all_orders(db::Connection& db);
std::optional<OrderRow> load_order(db::Connection& db, std::int64_t id);
nlohmann::json order_json(const OrderRow& o);
std::int64_t insert_order(db::Connection& db, const OrderRow& o, std::optional<std::int64_t> user,
                          const std::string& now);
void set_order_status(db::Connection& db, std::int64_t id, OrderStatus status, const std::string& now);
void record_completion(db::Connection& db, std::int64_t id, Quantity produced, Money unit_cost, Money total_cost,
                       const std::string& now);

std::int64_t insert_batch(db::Connection& db, const BatchRow& b);
// Newest first.
std::vector<BatchRow> all_batches(db::Connection& db);
std::optional<BatchRow> load_batch(db::Connection& db, std::int64_t id);
nlohmann::json batch_json(const BatchRow& b);

struct ShareRow {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  Quantity quantity;
  std::optional<std::int64_t> bonus_id;
};
std::vector<ShareRow> batch_shares(db::Connection& db, std::int64_t batch_id);
void insert_share(db::Connection& db, std::int64_t batch_id, const ShareRow& s, const std::string& now);
void delete_share(db::Connection& db, std::int64_t share_id);

// The production figures of one produced variant, in thousandths.
struct ConsolidatedRow {
  std::int64_t variant_id = 0;
  std::string label;
  QuantityTotal produced, on_hand, wholesale_sold, retail_sold;
};
// Every variant a completed order made, by label.
std::vector<ConsolidatedRow> consolidated(db::Connection& db);

}  // namespace zelko::production
