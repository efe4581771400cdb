#include "pos/popularity.hpp"

#include <nlohmann/json.hpp>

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

// The products of the variants, in one read.
std::map<std::int64_t, std::int64_t> products_of(db::Connection& db, const std::vector<std::int64_t>& variants) {
  std::map<std::int64_t, std::int64_t> out;
  if (variants.empty()) return out;
  nlohmann::json ids = variants;
  db::Statement q(db, "SELECT id, product_id FROM variants WHERE id IN (SELECT value FROM json_each(?))");
  q.bind(1, ids.dump());
  while (q.step()) out.emplace(q.get_int("id"), q.get_int("product_id"));
  return out;
}

// What the sale's movements of each product add up to in the store, through the sale's own movements
// as `counted` reads them.
std::map<std::int64_t, QuantityTotal> sale_moved(db::Connection& db, std::int64_t store_id,
                                                 const std::string& reference) {
  db::Statement q(db,
                  "SELECT v.product_id, SUM(m.quantity) AS moved FROM stock_movements m"
                  " INDEXED BY stock_movements_reference"
                  " JOIN variants v ON v.id = m.variant_id"
                  " WHERE m.reference = ?1 AND m.kind IN ('sale', 'return') AND m.store_id = ?2"
                  " GROUP BY v.product_id");
  q.bind_all(reference, store_id);
  std::map<std::int64_t, QuantityTotal> out;
  while (q.step()) out[q.get_int("product_id")].add(q.get_quantity("moved"));
  return out;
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
  // What the sale's movements of a product add up to in a store, before and after these: the "after"
  // is the "before" plus this call's own quantities, so the sale's movements are read once, not again
  // per product once written.
  struct Counted {
    QuantityTotal before, after;
  };
  using Sale = std::pair<std::int64_t, std::string>;  // store, reference
  std::map<Sale, std::map<std::int64_t, QuantityTotal>> moved;
  std::map<std::pair<Sale, std::int64_t>, Counted> counts;
  std::vector<std::int64_t> variants;
  for (const auto& m : movements)
    if (m.reference) variants.push_back(m.variant_id);
  const auto products = products_of(db, variants);
  for (const auto& m : movements) {
    if (!m.reference) continue;
    const auto product = products.find(m.variant_id);
    if (product == products.end()) continue;
    Sale sale{m.store_id, *m.reference};
    auto sums = moved.find(sale);
    if (sums == moved.end()) sums = moved.emplace(sale, sale_moved(db, m.store_id, *m.reference)).first;
    auto c = counts.find({sale, product->second});
    if (c == counts.end()) {
      const auto was = sums->second.find(product->second);
      const auto before = was == sums->second.end() ? QuantityTotal() : was->second;
      c = counts.emplace(std::pair{sale, product->second}, Counted{before, before}).first;
    }
    if (m.kind == stock::MovementKind::Sale || m.kind == stock::MovementKind::Return) c->second.after.add(m.quantity);
  }
  if (auto s = stock::move_all(db, movements); !s) return s;
  for (const auto& [key, c] : counts) {
    const bool before = c.before.milli() < 0, after = c.after.milli() < 0;
    if (before != after) add_count(db, key.first.first, key.second, after ? 1 : -1);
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
