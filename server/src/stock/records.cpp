#include "stock/records.hpp"

namespace zelko::stock {

std::string_view code(MovementKind kind) {
  switch (kind) {
    case MovementKind::Restock:
      return "restock";
    case MovementKind::Inventory:
      return "inventory";
    case MovementKind::TransferIn:
      return "transfer_in";
    case MovementKind::TransferOut:
      return "transfer_out";
    case MovementKind::Loss:
      return "loss";
    case MovementKind::Sale:
      return "sale";
    case MovementKind::Return:
      return "return";
    case MovementKind::MergeIn:
      return "merge_in";
    case MovementKind::MergeOut:
      return "merge_out";
  }
  return {};
}

Status move(db::Connection& db, const Movement& m) {
  Quantity level;
  {
    db::Statement q(db, "SELECT quantity FROM stock_levels WHERE store_id = ? AND variant_id = ?");
    q.bind_all(m.store_id, m.variant_id);
    if (q.step()) level = q.get_quantity("quantity");
  }
  auto moved = level.plus(m.quantity);
  if (!moved) return Error::invalid("Le stock de cet article dépasserait ce que la caisse peut enregistrer.");
  db::Statement(db,
                "INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES (?, ?, ?)"
                " ON CONFLICT (store_id, variant_id) DO UPDATE SET quantity = excluded.quantity")
      .bind_all(m.store_id, m.variant_id, moved.value())
      .run();
  db::Statement(
      db,
      "INSERT INTO stock_movements (store_id, variant_id, kind, quantity, unit_cost, reference, note, user_id,"
      " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(m.store_id, m.variant_id, code(m.kind), m.quantity, m.unit_cost, m.reference, m.note, m.user_id,
                m.created_at)
      .run();
  return ok_status();
}

void each_level(db::Connection& db, std::optional<std::int64_t> store_id, std::optional<std::int64_t> since,
                const std::function<bool(const LevelRow&)>& visit) {
  std::string sql =
      "SELECT l.id, l.store_id, l.variant_id, p.name AS product, v.name AS variant, v.sku, l.quantity,"
      " p.base_unit, l.threshold, v.cost_price FROM stock_levels l JOIN variants v ON v.id = l.variant_id"
      " JOIN products p ON p.id = v.product_id WHERE (?1 IS NULL OR l.store_id = ?1)";
  if (since)
    sql +=
        " AND l.variant_id IN (SELECT m.variant_id FROM stock_movements m WHERE m.id > ?2"
        " AND (?1 IS NULL OR m.store_id = ?1))";
  sql += " ORDER BY l.store_id, p.name COLLATE NOCASE, v.id";
  db::Statement q(db, sql);
  q.bind(1, store_id);
  if (since) q.bind(2, *since);
  while (q.step())
    if (!visit({q.get_int("id"), q.get_int("store_id"), q.get_int("variant_id"), q.get_text("product"),
                q.get_text("variant"), q.get_optional_text("sku"), q.get_quantity("quantity"), q.get_text("base_unit"),
                q.get_quantity("threshold"), q.get_money("cost_price")}))
      return;
}

std::int64_t stock_version(db::Connection& db) {
  db::Statement q(db, "SELECT COALESCE(MAX(id), 0) AS version FROM stock_movements");
  return q.step() ? q.get_int("version") : 0;
}

bool variant_exists(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT 1 FROM variants WHERE id = ?");
  q.bind(1, variant_id);
  return q.step();
}

std::optional<Quantity> packaging_factor(db::Connection& db, std::int64_t packaging_id, std::int64_t variant_id) {
  db::Statement q(db, "SELECT factor FROM packagings WHERE id = ? AND variant_id = ? AND removed = 0");
  q.bind_all(packaging_id, variant_id);
  if (!q.step()) return std::nullopt;
  return q.get_quantity("factor");
}

}  // namespace zelko::stock
