/*
 * Reads and writes the products table, and turns the two product enums into the names kept in its
 * columns. Inserts write a whole row at once, while updates write one column at a time through
 * set_column, so a column the change leaves out keeps its value. The functions check neither that
 * the product exists nor that a change is allowed: callers do that first.
 */
#include "catalogue/products/records.hpp"

#include "catalogue/records.hpp"
#include "stock/records.hpp"

#include <array>
#include <utility>
#include <vector>

namespace zelko::catalogue::products {

namespace {

// Both directions of the mapping search this table, so a new enum value needs its row here. The
// names are stored in the rows and accepted in requests: renaming one would orphan the rows that
// hold it.
constexpr std::array<std::pair<ProductType, std::string_view>, 5> kTypes = {{
    {ProductType::FinishedGood, "finished_good"},
    {ProductType::Intermediate, "intermediate"},
    {ProductType::RawMaterial, "raw_material"},
    {ProductType::Consumable, "consumable"},
    {ProductType::Service, "service"},
}};

constexpr std::array<std::pair<DimensionMode, std::string_view>, 5> kModes = {{
    {DimensionMode::None, "none"},
    {DimensionMode::LengthM, "length_m"},
    {DimensionMode::AreaM2, "area_m2"},
    {DimensionMode::WeightKg, "weight_kg"},
    {DimensionMode::VolumeM3, "volume_m3"},
}};

// Gives an empty view for a value the table lacks.
template <class E, std::size_t N>
std::string_view name_of(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return {};
}

// The match is exact, case included: "Service" gives nullopt where "service" is found.
template <class E, std::size_t N>
std::optional<E> value_of(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view name) {
  for (const auto& [v, n] : table)
    if (n == name) return v;
  return std::nullopt;
}

// A column of the products' own fixed list, never one that comes from a request.
template <class T>
void set_column(db::Connection& db, std::int64_t id, const std::string& column, const T& value) {
  // SQL cannot bind a column name, so it is joined into the text; the value and the id are bound.
  db::Statement(db, "UPDATE products SET " + column + " = ? WHERE id = ?").bind_all(value, id).run();
}

// Guards set_column against a map key that is no text column, since the key would become part of
// the SQL. The comparison is by content, as one side is a std::string.
bool is_text_column(const std::string& column) {
  for (const char* t : kProductTexts)
    if (column == t) return true;
  return false;
}

}  // namespace

std::string_view product_type_name(ProductType type) { return name_of(kTypes, type); }
std::optional<ProductType> product_type_from(std::string_view name) { return value_of(kTypes, name); }
std::string_view dimension_mode_name(DimensionMode mode) { return name_of(kModes, mode); }
std::optional<DimensionMode> dimension_mode_from(std::string_view name) { return value_of(kModes, name); }

std::int64_t insert_product(db::Connection& db, const NewProduct& p, const std::string& created_at) {
  // A text that is missing from the map and one given as null both end up as NULL in the row.
  auto text = [&](const char* k) {
    const auto it = p.texts.find(k);
    return it == p.texts.end() ? std::optional<std::string>{} : it->second;
  };
  db::Statement(db,
                "INSERT INTO products (name, description, category, family, brand, collection, unit, base_unit,"
                " quantity_precision, dimension_mode, product_type, sold_by_weight, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(p.name, text("description"), text("category"), text("family"), text("brand"), text("collection"),
                text("unit"), p.base_unit, p.precision, dimension_mode_name(p.dimension_mode),
                product_type_name(p.product_type), p.sold_by_weight, created_at)
      .run();
  // Must be read before another insert runs on this connection, or it would give that row's id.
  return db.last_insert_id();
}

// Writes the given fields one statement at a time. In texts, a key with nullopt sets its column to
// NULL, while a missing key leaves the column alone.
void update_product_row(db::Connection& db, std::int64_t id, const ProductChanges& c) {
  if (c.name) set_column(db, id, "name", *c.name);
  for (const auto& [k, v] : c.texts)
    if (is_text_column(k)) set_column(db, id, k, v);
  if (c.base_unit) set_column(db, id, "base_unit", *c.base_unit);
  if (c.dimension_mode) set_column(db, id, "dimension_mode", dimension_mode_name(*c.dimension_mode));
  if (c.product_type) set_column(db, id, "product_type", product_type_name(*c.product_type));
  if (c.precision) set_column(db, id, "quantity_precision", *c.precision);
  if (c.sold_by_weight) set_column(db, id, "sold_by_weight", *c.sold_by_weight);
  // Sold by weight means fractional quantities.
  if (c.sold_by_weight && *c.sold_by_weight && !c.precision) {
    // The change gives no precision, so the stored one decides: 0 becomes 3, while 2 already
    // allows fractions and stays.
    db::Statement q(db, "SELECT quantity_precision FROM products WHERE id = ?");
    q.bind(1, id);
    if (q.step() && q.get_int("quantity_precision") == 0) set_column(db, id, "quantity_precision", 3);
  } else if (c.sold_by_weight && *c.sold_by_weight && *c.precision == 0) {
    // The 0 this same change asked for was written above and is replaced by 3 here, so this has to
    // come after it.
    set_column(db, id, "quantity_precision", 3);
  }
  if (c.is_active) set_column(db, id, "is_active", *c.is_active);
}

// Gives the id of each variant of the product, whatever its prices or state, in no set order;
// empty when there is none.
std::vector<std::int64_t> all_variant_ids(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, "SELECT id FROM variants WHERE product_id = ?");
  q.bind(1, product_id);
  std::vector<std::int64_t> out;
  while (q.step()) out.push_back(q.get_int("id"));
  return out;
}

void delete_product_row(db::Connection& db, std::int64_t product_id) {
  db::Statement(db, "DELETE FROM products WHERE id = ?").bind(1, product_id).run();
}

nlohmann::json popularity_json(db::Connection& db, std::optional<std::int64_t> store_id) {
  // Kept by the sales as they move goods (pos/popularity.cpp): a sale counts once per product.
  db::Statement q(db,
                  "SELECT t.product_id AS product_id, SUM(t.sales_count) AS sales_count FROM product_popularity t"
                  " JOIN products p ON p.id = t.product_id"
                  " WHERE t.sales_count > 0 AND (?1 IS NULL OR t.store_id = ?1)"
                  " GROUP BY t.product_id ORDER BY sales_count DESC, t.product_id");
  // One bind serves both uses of ?1. A null store makes the first test true for each row, so the
  // counts of all stores are summed: 3 in one store and 4 in another give 7. Equal sums are
  // ordered by product id, which keeps the list stable.
  q.bind(1, store_id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"product_id", id_text(q.get_int("product_id"))}, {"sales_count", q.get_int("sales_count")}});
  return out;
}

}  // namespace zelko::catalogue::products
