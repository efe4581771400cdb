#include "catalogue/packagings/records.hpp"

namespace zelko::catalogue::packagings {

void replace_packaging_rows(db::Connection& db, std::int64_t variant_id, const std::vector<NewPackaging>& rows) {
  db::Statement(db, "DELETE FROM packagings WHERE variant_id = ?").bind(1, variant_id).run();
  db::Statement ins(db,
                    "INSERT INTO packagings (variant_id, position, name, unit_label, factor, is_base, barcode,"
                    " display_price, floor_price, cost_price) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ins.bind_all(variant_id, static_cast<std::int64_t>(i), r.name, r.unit_label, r.factor, r.is_base, r.barcode,
                 r.display, r.floor, r.cost);
    ins.run();
    ins.reset();
  }
}

void replace_tier_rows(db::Connection& db, std::int64_t variant_id, const std::vector<NewTier>& rows) {
  db::Statement(db, "DELETE FROM price_tiers WHERE variant_id = ?").bind(1, variant_id).run();
  db::Statement ins(db, "INSERT INTO price_tiers (variant_id, min_quantity, unit_price) VALUES (?, ?, ?)");
  for (const auto& r : rows) {
    ins.bind_all(variant_id, r.min_quantity, r.unit_price);
    ins.run();
    ins.reset();
  }
}

nlohmann::json tiers_json(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT min_quantity, unit_price FROM price_tiers WHERE variant_id = ? ORDER BY min_quantity");
  q.bind(1, variant_id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    const auto milli = q.get_int("min_quantity");
    nlohmann::json min = milli % 1000 == 0 ? nlohmann::json(milli / 1000) : nlohmann::json(static_cast<double>(milli) / 1000.0);
    out.push_back({{"min_quantity", min}, {"unit_price", q.get_money("unit_price").to_string()}});
  }
  return out;
}

}  // namespace zelko::catalogue::packagings
