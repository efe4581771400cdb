/*
 * Reads and writes the rows of a variant's packagings and price tiers. Packagings are handled one
 * row at a time, with a hidden state beside deletion, so that a row keeps its id from one save to
 * the next. Tiers are replaced as a set, and their ids change at each save.
 */
#include "catalogue/packagings/records.hpp"

#include "core/json.hpp"

namespace zelko::catalogue::packagings {

std::vector<SavedPackaging> saved_packagings(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT id, name, removed FROM packagings WHERE variant_id = ? ORDER BY id");
  q.bind(1, variant_id);
  std::vector<SavedPackaging> out;
  while (q.step()) out.push_back({q.get_int("id"), q.get_text("name"), q.get_bool("removed")});
  return out;
}

std::int64_t insert_packaging_row(db::Connection& db, std::int64_t variant_id, std::size_t position,
                                  const NewPackaging& r) {
  // The removed column is not named, so its default of 0 makes a new packaging visible.
  db::Statement(db,
                "INSERT INTO packagings (variant_id, position, name, unit_label, factor, is_base, barcode,"
                " display_price, floor_price, cost_price) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(variant_id, static_cast<std::int64_t>(position), r.name, r.unit_label, r.factor, r.is_base, r.barcode,
                r.display, r.floor, r.cost)
      .run();
  return db.last_insert_id();
}

void update_packaging_row(db::Connection& db, std::int64_t packaging_id, std::size_t position, const NewPackaging& r) {
  db::Statement(db,
                "UPDATE packagings SET position = ?, name = ?, unit_label = ?, factor = ?, is_base = ?, barcode = ?,"
                " display_price = ?, floor_price = ?, cost_price = ?, removed = 0 WHERE id = ?")
      .bind_all(static_cast<std::int64_t>(position), r.name, r.unit_label, r.factor, r.is_base, r.barcode, r.display,
                r.floor, r.cost, packaging_id)
      .run();
}

bool packaging_sold(db::Connection& db, std::int64_t packaging_id) {
  db::Statement q(db, "SELECT 1 FROM sale_items WHERE packaging_id = ? LIMIT 1");
  q.bind(1, packaging_id);
  return q.step();
}

void hide_packaging(db::Connection& db, std::int64_t packaging_id) {
  // The base mark is cleared along with hiding, so that a hidden row does not remain the variant's
  // reference unit.
  db::Statement(db, "UPDATE packagings SET removed = 1, is_base = 0 WHERE id = ?").bind(1, packaging_id).run();
}

void delete_packaging_row(db::Connection& db, std::int64_t packaging_id) {
  db::Statement(db, "DELETE FROM packagings WHERE id = ?").bind(1, packaging_id).run();
}

void replace_tier_rows(db::Connection& db, std::int64_t variant_id, const std::vector<NewTier>& rows) {
  // The old tiers go first: UNIQUE (variant_id, min_quantity) would refuse a new tier at a minimum
  // still stored. An empty list leaves the variant without tiers. No transaction is opened here,
  // so the deletion and the inserts stand or fall together only inside the caller's.
  db::Statement(db, "DELETE FROM price_tiers WHERE variant_id = ?").bind(1, variant_id).run();
  db::Statement ins(db, "INSERT INTO price_tiers (variant_id, min_quantity, unit_price) VALUES (?, ?, ?)");
  for (const auto& r : rows) {
    ins.bind_all(variant_id, r.min_quantity, r.unit_price);
    ins.run();
    // SQLite refuses new bindings on a statement that has been stepped until it is reset, so this
    // makes the prepared insert ready for the next row.
    ins.reset();
  }
}

nlohmann::json tiers_json(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT min_quantity, unit_price FROM price_tiers WHERE variant_id = ? ORDER BY min_quantity");
  q.bind(1, variant_id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    // The column is in thousandths: a stored 12500 is a quantity of 12.5.
    out.push_back({{"min_quantity", quantity_json(Quantity::from_milli(q.get_int("min_quantity")))},
                   {"unit_price", q.get_money("unit_price").to_string()}});
  }
  return out;
}

void clear_sale_prices(db::Connection& db, std::int64_t variant_id) {
  // Hidden packagings lose their prices too, as nothing here tests removed. The cost price stays.
  db::Statement(db, "UPDATE packagings SET display_price = NULL, floor_price = NULL WHERE variant_id = ?")
      .bind(1, variant_id)
      .run();
}

}  // namespace zelko::catalogue::packagings
