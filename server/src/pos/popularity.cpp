#include "pos/popularity.hpp"

namespace zelko::pos {

namespace {

std::optional<std::int64_t> product_of(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT product_id FROM variants WHERE id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  return q.get_int("product_id");
}

// Whether the sale (its movements carry its id as reference) holds goods of the product out of the store.
// Read through the sale's own movements: left to itself the planner took the store's index and read
// every sale movement the store ever made, twice per line at checkout (a checkout grew with the history).
bool counted(db::Connection& db, std::int64_t store_id, const std::string& reference, std::int64_t product_id) {
  db::Statement q(db,
                  "SELECT COALESCE(SUM(m.quantity), 0) < 0 AS out FROM stock_movements m"
                  " INDEXED BY stock_movements_reference"
                  " JOIN variants v ON v.id = m.variant_id"
                  " WHERE m.reference = ?1 AND m.kind IN ('sale', 'return') AND m.store_id = ?2 AND v.product_id = ?3");
  q.bind_all(reference, store_id, product_id);
  return q.step() && q.get_int("out") != 0;
}

void add_count(db::Connection& db, std::int64_t store_id, std::int64_t product_id, int delta) {
  db::Statement(db,
                "INSERT INTO product_popularity (store_id, product_id, sales_count) VALUES (?1, ?2, MAX(?3, 0))"
                " ON CONFLICT (store_id, product_id) DO UPDATE SET sales_count = MAX(sales_count + ?3, 0)")
      .bind_all(store_id, product_id, delta)
      .run();
}

}  // namespace

Status move_sale_goods(db::Connection& db, const stock::Movement& movement) {
  const auto product = movement.reference ? product_of(db, movement.variant_id) : std::nullopt;
  const bool before = product && counted(db, movement.store_id, *movement.reference, *product);
  if (auto s = stock::move(db, movement); !s) return s;
  if (!product) return ok_status();
  const bool after = counted(db, movement.store_id, *movement.reference, *product);
  if (before != after) add_count(db, movement.store_id, *product, after ? 1 : -1);
  return ok_status();
}

void recount_popularity(db::Connection& db, std::int64_t product_id) {
  db::Statement(db, "DELETE FROM product_popularity WHERE product_id = ?").bind(1, product_id).run();
  db::Statement(db,
                "INSERT INTO product_popularity (store_id, product_id, sales_count)"
                " SELECT store_id, ?1, COUNT(*) FROM (SELECT m.store_id FROM stock_movements m"
                " JOIN variants v ON v.id = m.variant_id WHERE v.product_id = ?1 AND m.kind IN ('sale', 'return')"
                " AND m.reference IS NOT NULL GROUP BY m.store_id, m.reference HAVING SUM(m.quantity) < 0)"
                " GROUP BY store_id")
      .bind(1, product_id)
      .run();
}

}  // namespace zelko::pos
