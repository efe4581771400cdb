#pragma once

// The currency rules: rates kept in millionths of GNF per unit, and conversions through GNF.

#include "core/money.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::currency {

inline constexpr const char* kBase = "GNF";
// Rates and quantities of currency are kept in millionths: a unit may be worth less than 1 GNF, and
// the form takes six decimals.
inline constexpr int kRateScale = 6;
inline constexpr std::int64_t kRateOne = 1'000'000;
// No currency is worth a billion GNF: the cap keeps every product of two rates inside 128 bits.
inline constexpr std::int64_t kMaxRate = 1'000'000'000 * kRateOne;

std::string rate_text(std::int64_t millionths);
// a × b ÷ c, rounded half away from zero; nullopt when it does not fit.
std::optional<std::int64_t> mul_div(std::int64_t a, std::int64_t b, std::int64_t c);
// A code as typed, trimmed and in upper case: " usd" → "USD".
std::string code_of(std::string text);
bool is_currency_code(const std::string& code);
// "YYYY-MM-DD" with a month and a day that can be.
bool is_day(const std::string& text);

// Rates as the form gives them, in millionths, for `base_quantity` units (absent counts as 1).
struct RatesGiven {
  std::optional<std::int64_t> base_quantity, reference, buy, sell;
};
struct UnitRates {
  std::optional<std::int64_t> buy, sell;
  std::int64_t reference = 0;  // the buy and sell rates' midpoint when no reference is given
};
// The rates for 1 unit; refused per field when one rounds to 0 or passes what a currency is worth.
// The caller has checked that a reference, or a buy and a sell rate, are given.
Result<UnitRates> unit_rates(const RatesGiven& given);

// An amount converted with the reference rates of both currencies (kRateOne for GNF), to the
// hundredth; nullopt when the result does not fit.
std::optional<Money> convert_amount(Money amount, std::int64_t from_rate, std::int64_t to_rate);

}  // namespace zelko::currency
