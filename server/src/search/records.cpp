/*
 * Finds products for a search box in two passes that share one result list and one set of seen
 * ids: exact codes first, then full-text matches for the places left. With a limit of 6 and one
 * exact hit, the words can add five products at most.
 */
#include "search/records.hpp"

#include <set>

namespace zelko::search {

std::vector<ProductHit> find_products(db::Connection& db, const std::string& code, const std::string& match,
                                      int limit) {
  std::vector<ProductHit> out;
  std::set<std::int64_t> seen;
  auto add = [&](db::Statement& s) {
    // The size is tested before step(), so no row is fetched once the page is full.
    while (static_cast<int>(out.size()) < limit && s.step()) {
      const auto id = s.get_int("id");
      if (!seen.insert(id).second) continue;
      out.push_back({id, s.get_text("name"), s.get_text("category")});
    }
  };
  db::Statement exact(db,
                      "SELECT p.id AS id, p.name AS name, COALESCE(p.category, '') AS category"
                      " FROM variants v JOIN products p ON p.id = v.product_id"
                      " WHERE v.id IN (SELECT id FROM variants WHERE barcode = ?1"
                      "                UNION SELECT id FROM variants WHERE sku = ?1 COLLATE NOCASE)"
                      " AND v.is_active = 1 AND p.is_active = 1 ORDER BY v.id LIMIT ?2");
  exact.bind_all(code, limit);
  add(exact);
  if (!match.empty() && static_cast<int>(out.size()) < limit) {
    // No ORDER BY here: a sort would have to read every match before giving the first, and
    // stopping early in `add` would save nothing.
    db::Statement words(
        db,
        "SELECT p.id AS id, p.name AS name, COALESCE(p.category, '') AS category"
        " FROM variant_search s JOIN variants v ON v.id = s.rowid JOIN products p ON p.id = v.product_id"
        " WHERE variant_search MATCH ? AND v.is_active = 1 AND p.is_active = 1");
    words.bind(1, match);
    add(words);
  }
  return out;
}

}  // namespace zelko::search
