#pragma once

// The packagings of a variant and its wholesale price tiers: rows, statements, JSON.

#include "core/money.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::catalogue::packagings {

struct NewPackaging {
  std::string name, unit_label;
  Quantity factor;  // stock units in one packaging
  bool is_base = false;
  std::optional<std::string> barcode;
  std::optional<Money> display, floor, cost;
};
// The variant's packagings become these, in this order.
void replace_packaging_rows(db::Connection& db, std::int64_t variant_id, const std::vector<NewPackaging>& rows);

struct NewTier {
  Quantity min_quantity;
  Money unit_price;
};
void replace_tier_rows(db::Connection& db, std::int64_t variant_id, const std::vector<NewTier>& rows);
// The tiers by minimum quantity.
nlohmann::json tiers_json(db::Connection& db, std::int64_t variant_id);

}  // namespace zelko::catalogue::packagings
