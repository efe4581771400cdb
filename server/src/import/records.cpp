/*
 * Read-only queries that give an import its picture of the rows already stored. The three map
 * builders return lookup tables keyed on normalised text, so a caller has to pass its own values
 * through the same phone_digits, lower_code or catalogue::plain_letters before searching them. The
 * two catalogue readers share one column list and one row reader, and differ in the clause added
 * after the join.
 */
#include "import/records.hpp"

#include "catalogue/rules.hpp"
#include "import/rules.hpp"

#include <string>

namespace zelko::imports {

std::map<std::string, std::string> customers_by_phone(db::Connection& db) {
  std::map<std::string, std::string> out;
  db::Statement q(db, "SELECT full_name, phone FROM customers");
  while (q.step()) {
    const auto digits = phone_digits(q.get_text("phone"));
    // A phone without digits would put unrelated customers under one empty key, so it is left out.
    // When two customers share the same digits, emplace keeps the one read first.
    if (!digits.empty()) out.emplace(digits, q.get_text("full_name"));
  }
  return out;
}

std::map<std::pair<std::string, std::string>, std::string> suppliers_by_name_and_phone(db::Connection& db) {
  std::map<std::pair<std::string, std::string>, std::string> out;
  db::Statement q(db, "SELECT name, phone FROM suppliers");
  while (q.step()) {
    const auto name = q.get_text("name");
    // Unlike a customer, a supplier without a phone stays in the map, under its name and an empty
    // string.
    out.emplace(std::pair{catalogue::plain_letters(name), phone_digits(q.get_optional_text("phone").value_or(""))},
                name);
  }
  return out;
}

std::map<std::string, std::string> variants_by_code(db::Connection& db) {
  std::map<std::string, std::string> out;
  db::Statement q(db,
                  "SELECT v.sku AS sku, v.barcode AS barcode, p.name AS product FROM variants v"
                  " JOIN products p ON p.id = v.product_id");
  while (q.step()) {
    for (const auto& code : {q.get_optional_text("sku"), q.get_optional_text("barcode")})
      if (code && !code->empty()) out.emplace(lower_code(*code), q.get_text("product"));
  }
  return out;
}

namespace {

constexpr const char* kLineColumns =
    "SELECT v.id AS variant_id, v.product_id AS product_id, p.name AS product, v.name AS variant,"
    " p.base_unit AS base_unit, v.sku AS sku, v.barcode AS barcode, v.display_price AS display_price,"
    " v.floor_price AS floor_price, v.cost_price AS cost_price, v.wholesale_price AS wholesale_price,"
    " (v.is_active AND p.is_active) AS active FROM variants v JOIN products p ON p.id = v.product_id";

// Finds values by column alias, so a name changed after AS in kLineColumns has to change here too.
CatalogueLine read_line(const db::Statement& q) {
  CatalogueLine l;
  l.variant_id = q.get_int("variant_id");
  l.product_id = q.get_int("product_id");
  l.product = q.get_text("product");
  l.variant = q.get_text("variant");
  l.base_unit = q.get_text("base_unit");
  l.sku = q.get_optional_text("sku");
  l.barcode = q.get_optional_text("barcode");
  l.display_price = q.get_money("display_price");
  l.floor_price = q.get_money("floor_price");
  l.cost_price = q.get_money("cost_price");
  l.wholesale_price = q.get_optional_money("wholesale_price");
  l.active = q.get_bool("active");
  return l;
}

}  // namespace

std::vector<CatalogueLine> catalogue_lines(db::Connection& db) {
  std::vector<CatalogueLine> out;
  // The product id after the name keeps the variants of two products with the same name from
  // mixing.
  static const std::string sql = std::string(kLineColumns) + " ORDER BY p.name, p.id, v.id";
  db::Statement q(db, sql);
  while (q.step()) out.push_back(read_line(q));
  return out;
}

std::optional<CatalogueLine> catalogue_line(db::Connection& db, std::int64_t variant_id) {
  static const std::string sql = std::string(kLineColumns) + " WHERE v.id = ?";
  db::Statement q(db, sql);
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  return read_line(q);
}

}  // namespace zelko::imports
