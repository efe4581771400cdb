/*
 * Reads and writes the variant and level rows around a merge: merge_variants checks both variants,
 * takes the source's levels, and switches the source off last.
 */
#include "stock/merge/records.hpp"

namespace zelko::stock::merge {

std::vector<StoreLevel> nonzero_levels(db::Connection& db, std::int64_t variant_id) {
  // `<> 0` keeps negative levels, so a shortage is carried over too. The rows are copied out
  // before the caller starts changing stock_levels.
  db::Statement q(
      db, "SELECT store_id, quantity FROM stock_levels WHERE variant_id = ? AND quantity <> 0 ORDER BY store_id");
  q.bind(1, variant_id);
  std::vector<StoreLevel> out;
  while (q.step()) out.push_back({q.get_int("store_id"), q.get_quantity("quantity")});
  return out;
}

bool variant_exists(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT 1 FROM variants WHERE id = ?");
  q.bind(1, variant_id);
  return q.step();
}

// Asked of the target only; a source that is already inactive can still be merged.
bool active_variant_exists(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT 1 FROM variants WHERE id = ? AND is_active = 1");
  q.bind(1, variant_id);
  return q.step();
}

void deactivate_variant(db::Connection& db, std::int64_t variant_id) {
  db::Statement(db, "UPDATE variants SET is_active = 0 WHERE id = ?").bind(1, variant_id).run();
}

}  // namespace zelko::stock::merge
