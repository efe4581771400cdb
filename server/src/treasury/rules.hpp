#pragma once

// Pure rules of the treasury: balances, receipt numbers, foreign values and third-party effects.

#include "core/money.hpp"
#include "core/result.hpp"
#include "treasury/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelko::treasury {

// The balance once `amount` (above 0) has moved in `direction`; a French 400 when it would not fit.
Result<Money> moved_balance(Money balance, Direction direction, Money amount);

// "RC-2026-000001".
std::string receipt_number(int year, std::int64_t sequence);
// The year of an ISO date or date-time ("2026-03-01" → 2026).
int year_of(std::string_view iso_date);
// A calendar date written YYYY-MM-DD, and a real one.
bool is_iso_date(std::string_view text);

// A rate (GNF for one unit) of a decimal text, in millionths; nothing when malformed or not above 0.
inline constexpr int kRateScale = 6;
std::optional<std::int64_t> parse_rate(std::string_view text);
std::string rate_text(std::int64_t millionths);
// amount × rate, to the hundredth, half away from zero; refused when it does not fit.
Result<Money> gnf_value(Money amount, std::int64_t rate_millionths);

enum class Effect { Settlement, Charge, Adjustment, None };
std::string_view code(Effect effect);
std::optional<Effect> effect_of(std::string_view text);

enum class EntryType { Charge, Settlement, Adjustment };
std::string_view code(EntryType type);
std::optional<EntryType> entry_type_of(std::string_view text);

// What a third-party movement does to the third party's balance (GNF, above 0 it owes).
struct ThirdPartyOutcome {
  Effect effect = Effect::None;  // as applied: a counterpart account forces None
  EntryType entry_type = EntryType::Adjustment;
  Money balance_change;  // signed
  Direction cash_direction = Direction::In;
};
// `value` is the movement's GNF value (above 0); `direction` the money's on the chosen account.
// Without a counterpart, None is refused: money would leave with no effect on anyone.
Result<ThirdPartyOutcome> third_party_outcome(Effect chosen, Money value, Direction direction, bool counterpart);

// A commission: `rate_ten_thousandths` per cent of `base` (5 % is 50000), or `fixed`; rounded half
// up to the franc.
Result<Money> commission_amount(Money base, std::optional<std::int64_t> rate_ten_thousandths,
                                std::optional<Money> fixed);

}  // namespace zelko::treasury
