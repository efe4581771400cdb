#pragma once

// The price of one sale line, read from the catalogue: the one function the register and invoicing call.

#include "catalogue/rules.hpp"
#include "db/database.hpp"

#include <optional>

namespace zelko::catalogue {

struct LineRequest {
  std::int64_t variant_id = 0;
  std::optional<std::int64_t> packaging_id;
  Quantity quantity;
  bool wholesale = false;
  std::optional<Money> negotiated_price;
  bool may_negotiate = false;
  bool floor_approved = false;
  std::string now;  // empty: the clock's current UTC time
};

// 404 for an unknown variant or a packaging that is not the variant's; the rules' refusals otherwise.
Result<LinePrice> price_sale_line(db::Connection& db, const LineRequest& request);

nlohmann::json line_price_json(const LinePrice& price);

}  // namespace zelko::catalogue
