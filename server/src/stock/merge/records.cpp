#include "stock/merge/records.hpp"

namespace zelko::stock::merge {

std::vector<StoreLevel> nonzero_levels(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(
      db, "SELECT store_id, quantity FROM stock_levels WHERE variant_id = ? AND quantity <> 0 ORDER BY store_id");
  q.bind(1, variant_id);
  std::vector<StoreLevel> out;
  while (q.step()) out.push_back({q.get_int("store_id"), q.get_quantity("quantity")});
  return out;
}

void clear_level(db::Connection& db, std::int64_t variant_id, std::int64_t store_id) {
  db::Statement(db, "UPDATE stock_levels SET quantity = 0 WHERE variant_id = ? AND store_id = ?")
      .bind_all(variant_id, store_id)
      .run();
}

void insert_movement(db::Connection& db, const MergeMovement& m) {
  db::Statement(
      db,
      "INSERT INTO stock_movements (store_id, variant_id, kind, quantity, reference, note, user_id, created_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(m.store_id, m.variant_id, m.incoming ? "merge_in" : "merge_out", m.quantity, m.reference, m.note,
                m.user_id, m.created_at)
      .run();
}

bool variant_exists(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT 1 FROM variants WHERE id = ?");
  q.bind(1, variant_id);
  return q.step();
}

bool active_variant_exists(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT 1 FROM variants WHERE id = ? AND is_active = 1");
  q.bind(1, variant_id);
  return q.step();
}

void deactivate_variant(db::Connection& db, std::int64_t variant_id) {
  db::Statement(db, "UPDATE variants SET is_active = 0 WHERE id = ?").bind(1, variant_id).run();
}

}  // namespace zelko::stock::merge
