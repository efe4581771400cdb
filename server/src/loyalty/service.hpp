#pragma once

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "loyalty/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::loyalty {

// The movements an account's history carries: its cost never grows with the customer's past.
constexpr int kHistoryLimit = 100;

struct Movement {
  std::int64_t customer_id = 0;
  EntryType type = EntryType::Earn;
  std::int64_t points = 0;  // signed: above 0 earned
  std::optional<std::int64_t> sale_id;
  std::string created_at;
};
// The one writer of points: the movement with the points held after it and the customer's total, in
// the caller's transaction. A movement of 0 records nothing; one that would leave fewer than 0 points
// is refused. Answers the points held after it.
Result<std::int64_t> record_points(db::Connection& db, const Movement& movement);
std::int64_t points_held(db::Connection& db, std::int64_t customer_id);

// What `points` are worth at `point_value` each, exact.
Result<Money> points_value(std::int64_t points, Money point_value);

// A customer's account as the JSON text of its reply: the `points` held (read with the customer),
// their value and the kHistoryLimit latest movements, newest first.
std::string account_json_text(db::Connection& db, std::int64_t customer_id, std::int64_t points, Money point_value);

// The number of points of an exchange: a JSON integer of at least 1.
Result<std::int64_t> read_redeem(const nlohmann::json& body);
// Exchanges points held for a discount granted at the till: one redeem movement; the credit account
// is left as it is. Answers the discount's value.
Result<Money> redeem(db::Connection& db, std::int64_t customer_id, std::int64_t points, const std::string& now);

}  // namespace zelko::loyalty
