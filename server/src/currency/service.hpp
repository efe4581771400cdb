#pragma once

// The currency operations, for their handlers and for any family that converts an amount.

#include "core/money.hpp"
#include "core/result.hpp"
#include "currency/rules.hpp"
#include "db/database.hpp"

#include <optional>
#include <string>

namespace zelko::currency {

struct RateInput {
  std::string currency_code;  // checked: three letters, not GNF
  RatesGiven rates;
  std::optional<std::string> rate_date;  // "YYYY-MM-DD"; the history takes today's date without it
};
// Saves the current rate of a currency (replacing the one it had) and adds it to the history.
Status save_rate(db::Connection& db, const RateInput& input);
// Removes the current rate only: the history keeps the rates that were used. 404 without one.
Status delete_rate(db::Connection& db, const std::string& code);

// The reference rate of a code (kRateOne for GNF); a field error on `field` when it has none.
Result<std::int64_t> rate_of(db::Connection& db, const std::string& code, const char* field);
// A conversion goes through GNF with the reference rates, and is rounded to the hundredth.
Result<Money> convert(db::Connection& db, Money amount, const std::string& from, const std::string& to);

}  // namespace zelko::currency
