/*
 * Reads and writes the rows of variants and bundle_items on the caller's connection. Lookups of
 * one row give nullopt when the id is not found, and an update or delete whose id matches no row
 * changes nothing. No method here opens a transaction itself, so a caller whose writes must hold
 * together has to provide one. The column is_bundle repeats what bundle_items says:
 * insert_bundle_item sets it, while delete_bundle_item_row leaves it alone until
 * refresh_bundle_flag is called.
 */
#include "catalogue/variants/records.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"
#include "db/rows.hpp"

namespace zelko::catalogue::variants {

namespace {

// The SQL needs exactly two placeholders, bound in the order a, b; the answer is whether a first
// row comes back.
bool exists(db::Connection& db, const char* sql, std::int64_t a, std::int64_t b) {
  db::Statement q(db, sql);
  q.bind_all(a, b);
  return q.step();
}

// A column of the variants' own fixed list, never one that comes from a request.
template <class T>
void set_column(db::Connection& db, std::int64_t id, const char* column, const T& value) {
  // The column name is joined into the SQL because a placeholder can stand for a value only; the
  // value and the id are bound.
  db::Statement(db, std::string("UPDATE variants SET ") + column + " = ? WHERE id = ?").bind_all(value, id).run();
}

}  // namespace

std::int64_t insert_variant(db::Connection& db, std::int64_t product_id, const NewVariant& v) {
  insert_variants(db, product_id, {&v});
  // Must follow the insert at once, before another one on this connection replaces the id. The
  // search trigger inserts a row as well, but SQLite restores the last id when a trigger ends.
  return db.last_insert_id();
}

// In a transaction, each statement that writes the search index opens a savepoint, at which the
// index writes out the entries it holds: one statement a row would write its pages again for each row.
void insert_variants(db::Connection& db, std::int64_t product_id, const std::vector<const NewVariant*>& rows) {
  // 12 is the number of values in a row and must match both the column list and the binds. Here
  // first is the row's first placeholder, so a row fills first to first + 11.
  db::write_rows(db,
                 "INSERT INTO variants (product_id, name, sku, barcode, description, display_price, floor_price,"
                 " cost_price, wholesale_price, negotiable, size, color) VALUES ",
                 "", 12, rows.size(), [&](db::Statement& q, std::size_t row, int first) {
                   // The pointers are borrowed for the length of the call and must not be null.
                   const auto& v = *rows[row];
                   q.bind(first, product_id).bind(first + 1, v.name).bind(first + 2, v.sku);
                   q.bind(first + 3, v.barcode).bind(first + 4, v.description).bind(first + 5, v.display_price);
                   q.bind(first + 6, v.floor_price).bind(first + 7, v.cost_price).bind(first + 8, v.wholesale_price);
                   q.bind(first + 9, v.negotiable).bind(first + 10, v.size).bind(first + 11, v.color);
                 });
}

// Runs one UPDATE for each field present and leaves the columns of absent ones as they are. A SKU
// or barcode that another variant holds fails at its own statement, after the earlier ones have
// run, so only a transaction around the call can undo those. Name, SKU and barcode each rebuild
// the search entry.
void update_variant_row(db::Connection& db, std::int64_t id, const VariantChanges& c) {
  if (c.name) set_column(db, id, "name", *c.name);
  if (c.sku) set_column(db, id, "sku", *c.sku);
  if (c.barcode) set_column(db, id, "barcode", *c.barcode);
  if (c.description) set_column(db, id, "description", *c.description);
  if (c.display_price) set_column(db, id, "display_price", *c.display_price);
  if (c.floor_price) set_column(db, id, "floor_price", *c.floor_price);
  // The column is NOT NULL, so a null cost is stored as 0; the wholesale price may be NULL and
  // needs no such step.
  if (c.cost_price) set_column(db, id, "cost_price", c.cost_price->value_or(Money{}));
  if (c.wholesale_price) set_column(db, id, "wholesale_price", *c.wholesale_price);
  if (c.negotiable) set_column(db, id, "negotiable", *c.negotiable);
  if (c.is_active) set_column(db, id, "is_active", *c.is_active);
}

std::optional<VariantState> variant_state(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(
      db,
      "SELECT p.product_type AS product_type, p.is_active AS product_active, v.display_price AS display_price,"
      " v.floor_price AS floor_price, v.product_id AS product_id, v.name AS name, v.is_active AS active"
      " FROM variants v JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  // Values are given by position, in the order of the members of VariantState. Prices and flags
  // come in pairs of one type, so a swap would still compile.
  return VariantState{q.get_text("product_type"), q.get_bool("product_active"), q.get_money("display_price"),
                      q.get_money("floor_price"), q.get_int("product_id"),      q.get_text("name"),
                      q.get_bool("active")};
}

ActiveNames active_names(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, "SELECT id, name FROM variants WHERE product_id = ? AND is_active = 1 ORDER BY id");
  q.bind(1, product_id);
  ActiveNames out;
  while (q.step()) out.emplace_back(q.get_int("id"), q.get_text("name"));
  return out;
}

// Covers inactive variants as well, and leaves the cost and wholesale prices as they are.
void zero_sale_prices(db::Connection& db, std::int64_t product_id) {
  db::Statement(db, "UPDATE variants SET display_price = 0, floor_price = 0 WHERE product_id = ?")
      .bind(1, product_id)
      .run();
}

// Its rows as a pack go with it by cascade, but component_variant_id has no cascade: with foreign
// keys enforced, the delete fails while another pack contains this variant.
void delete_variant_row(db::Connection& db, std::int64_t variant_id) {
  db::Statement(db, "DELETE FROM variants WHERE id = ?").bind(1, variant_id).run();
}

std::vector<std::int64_t> variant_ids(db::Connection& db, std::int64_t product_id, bool with_inactive) {
  // The flag is the second operand of the OR: true lets through all variants of the product, false
  // leaves the active ones.
  db::Statement q(db, "SELECT id FROM variants WHERE product_id = ? AND (is_active = 1 OR ?) ORDER BY id");
  q.bind_all(product_id, with_inactive);
  std::vector<std::int64_t> out;
  while (q.step()) out.push_back(q.get_int("id"));
  return out;
}

// Inactive variants are included, unlike in active_names.
std::vector<Naming> variant_namings(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, "SELECT name, size, color FROM variants WHERE product_id = ? ORDER BY id");
  q.bind(1, product_id);
  std::vector<Naming> out;
  while (q.step()) out.push_back({q.get_text("name"), q.get_optional_text("size"), q.get_optional_text("color")});
  return out;
}

std::optional<Placement> placement(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT v.product_id AS product_id, p.base_unit AS base_unit, v.name AS name FROM variants v"
                  " JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  return Placement{q.get_int("product_id"), q.get_text("base_unit"), q.get_text("name")};
}

std::optional<std::string> product_base_unit(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, "SELECT base_unit FROM products WHERE id = ?");
  q.bind(1, product_id);
  if (!q.step()) return std::nullopt;
  return q.get_text("base_unit");
}

// Changing product_id fires the search trigger, so the entry takes the name, category and brand of
// the new product.
void set_variant_product(db::Connection& db, std::int64_t variant_id, std::int64_t product_id) {
  set_column(db, variant_id, "product_id", product_id);
}

void rename_variant(db::Connection& db, std::int64_t variant_id, const std::string& name) {
  set_column(db, variant_id, "name", name);
}

// One step is enough, since a single row settles the answer.
bool has_active_variant(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, "SELECT 1 FROM variants WHERE product_id = ? AND is_active = 1");
  q.bind(1, product_id);
  return q.step();
}

// Lists the items by id, with inactive components among them, as nothing filters on is_active. The
// price is the component's present display price, not one kept with the pack.
nlohmann::json bundle_items_json(db::Connection& db, std::int64_t bundle_id) {
  db::Statement q(
      db,
      "SELECT b.id AS id, b.component_variant_id AS component_variant_id, p.name || ' — ' || v.name AS component_name,"
      " v.sku AS sku, b.quantity AS quantity, v.display_price AS display_price"
      " FROM bundle_items b JOIN variants v ON v.id = b.component_variant_id"
      " JOIN products p ON p.id = v.product_id WHERE b.bundle_variant_id = ? ORDER BY b.id");
  q.bind(1, bundle_id);
  // Started as an array so that a pack with no items gives [] and not null.
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"component_variant_id", id_text(q.get_int("component_variant_id"))},
                   {"component_name", q.get_text("component_name")},
                   {"component_sku", text_or_null(q.get_optional_text("sku"))},
                   {"quantity", q.get_int("quantity")},
                   {"component_display_price", q.get_money("display_price").to_string()}});
  return out;
}

// Direct components only, which is the shape makes_cycle expects from its contains argument; the
// walk through deeper levels is done there.
std::vector<std::int64_t> component_ids(db::Connection& db, std::int64_t bundle_id) {
  std::vector<std::int64_t> next;
  db::Statement q(db, "SELECT component_variant_id FROM bundle_items WHERE bundle_variant_id = ?");
  q.bind(1, bundle_id);
  while (q.step()) next.push_back(q.get_int("component_variant_id"));
  return next;
}

bool bundle_item_exists(db::Connection& db, std::int64_t bundle_id, std::int64_t component_id) {
  return exists(db, "SELECT 1 FROM bundle_items WHERE bundle_variant_id = ? AND component_variant_id = ?", bundle_id,
                component_id);
}

std::int64_t insert_bundle_item(db::Connection& db, std::int64_t bundle_id, std::int64_t component_id,
                                std::int64_t quantity) {
  // The table refuses a quantity under 1 and a component the pack already has. It does not refuse
  // a pack that contains itself, so that check belongs before this call.
  db::Statement(db, "INSERT INTO bundle_items (bundle_variant_id, component_variant_id, quantity) VALUES (?, ?, ?)")
      .bind_all(bundle_id, component_id, quantity)
      .run();
  const auto id = db.last_insert_id();
  db::Statement(db, "UPDATE variants SET is_bundle = 1 WHERE id = ?").bind(1, bundle_id).run();
  return id;
}

// delete_bundle_item_row goes by the item's id alone, so this is the test that the item belongs to
// the pack named.
bool is_item_of(db::Connection& db, std::int64_t item_id, std::int64_t bundle_id) {
  return exists(db, "SELECT 1 FROM bundle_items WHERE id = ? AND bundle_variant_id = ?", item_id, bundle_id);
}

void delete_bundle_item_row(db::Connection& db, std::int64_t item_id) {
  db::Statement(db, "DELETE FROM bundle_items WHERE id = ?").bind(1, item_id).run();
}

// Counts the rows as they stand, so it belongs after the delete: with one of two items removed the
// flag stays 1, with the last removed it becomes 0. The single bind fills both uses of ?1.
void refresh_bundle_flag(db::Connection& db, std::int64_t variant_id) {
  db::Statement(db,
                "UPDATE variants SET is_bundle = EXISTS (SELECT 1 FROM bundle_items WHERE bundle_variant_id = ?1)"
                " WHERE id = ?1")
      .bind(1, variant_id)
      .run();
}

}  // namespace zelko::catalogue::variants
