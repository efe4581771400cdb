#include "pos/popularity.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace zelko::pos {

namespace {

std::optional<std::int64_t> product_of(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT product_id FROM variants WHERE id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  return q.get_int("product_id");
}

// Whether the sale (its movements carry its id as reference) holds goods of the product out of the store.
bool counted(db::Connection& db, std::int64_t store_id, const std::string& reference, std::int64_t product_id) {
  db::Statement q(db,
                  "SELECT COALESCE(SUM(m.quantity), 0) < 0 AS out FROM stock_movements m"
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

Status move_sale_goods(db::Connection& db, const std::vector<stock::Movement>& movements) {
  struct Counted {
    std::int64_t store_id, product_id;
    std::string reference;
    bool before;
  };
  std::map<std::int64_t, std::optional<std::int64_t>> products;
  std::vector<Counted> counts;
  for (const auto& m : movements) {
    if (!m.reference) continue;
    auto product = products.find(m.variant_id);
    if (product == products.end()) product = products.emplace(m.variant_id, product_of(db, m.variant_id)).first;
    if (!product->second) continue;
    Counted c{m.store_id, *product->second, *m.reference, false};
    if (std::any_of(counts.begin(), counts.end(), [&](const Counted& k) {
          return k.store_id == c.store_id && k.product_id == c.product_id && k.reference == c.reference;
        }))
      continue;
    c.before = counted(db, c.store_id, c.reference, c.product_id);
    counts.push_back(std::move(c));
  }
  if (auto s = stock::move_all(db, movements); !s) return s;
  for (const auto& c : counts) {
    const bool after = counted(db, c.store_id, c.reference, c.product_id);
    if (c.before != after) add_count(db, c.store_id, c.product_id, after ? 1 : -1);
  }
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
