#pragma once

// The rows a merge of two variants reads and writes: stock levels, movements, the variants' state.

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
void clear_level(db::Connection& db, std::int64_t variant_id, std::int64_t store_id);

struct MergeMovement {
  std::int64_t store_id = 0, variant_id = 0;
  bool incoming = false;  // merge_in on the kept variant, else merge_out on the merged one
  Quantity quantity;
  std::string reference;
  std::optional<std::string> note;
  std::int64_t user_id = 0;
  std::string created_at;
};
void insert_movement(db::Connection& db, const MergeMovement& m);

bool variant_exists(db::Connection& db, std::int64_t variant_id);
bool active_variant_exists(db::Connection& db, std::int64_t variant_id);
void deactivate_variant(db::Connection& db, std::int64_t variant_id);

}  // namespace zelko::stock::merge
