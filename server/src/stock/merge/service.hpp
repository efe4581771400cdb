#pragma once

// Merging a variant into another: its stock moves over, converted by a factor, and it is deactivated.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::stock::merge {

struct MergeInput {
  std::int64_t source_variant_id = 0, target_variant_id = 0;
  Quantity factor;  // target units for one source unit, above 0
  std::optional<std::string> note;
  std::int64_t user_id = 0;
};
struct MovedLevel {
  std::int64_t store_id = 0;
  Quantity source_quantity, target_quantity;
};
// 404 for an unknown source or an unknown or inactive target. Each store's stock of the source goes
// to the target as quantity × factor, rounded to the thousandth, with one movement on each side.
Result<std::vector<MovedLevel>> merge_variants(db::Connection& db, const MergeInput& input);

}  // namespace zelko::stock::merge
