#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zelko::search {

struct ProductHit {
  std::int64_t id;
  std::string name;
  std::string category;
};

// Active products whose active variant has this barcode or SKU, then those matching the FTS5 query,
// each product once, `limit` at most. Rows are read only until the page is full, so a common prefix
// costs no more than a rare one.
std::vector<ProductHit> find_products(db::Connection& db, const std::string& code, const std::string& match, int limit);

}  // namespace zelko::search
