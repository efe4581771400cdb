#pragma once

// The rows a merge of two variants reads and writes besides the ledger: the levels, the variants' state.

#include "core/money.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::stock::merge {

struct StoreLevel {
  std::int64_t store_id = 0;
  Quantity quantity;
};
// The source's stock per store, the zero levels left out, in store order.
std::vector<StoreLevel> nonzero_levels(db::Connection& db, std::int64_t variant_id);

bool variant_exists(db::Connection& db, std::int64_t variant_id);
bool active_variant_exists(db::Connection& db, std::int64_t variant_id);
void deactivate_variant(db::Connection& db, std::int64_t variant_id);

}  // namespace zelko::stock::merge
