/*
 * Does the checked decimal arithmetic behind amounts and quantities, both held as whole counts of
 * a small unit. Text and JSON come in through parse_fixed_point() or the from_json() methods, and
 * go out through the two formatters. Products and running totals are worked out on 128 bits and
 * come back to 64 through from_wide(), which gives nothing when the value does not fit. Callers
 * then see a money or quantity overflow Error instead of a wrapped number.
 */
#include "core/money.hpp"

#include <cmath>
#include <limits>

namespace zelko {

namespace {

constexpr std::int64_t pow10(int n) {
  std::int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

}  // namespace

// Reads the digits on each side of the dot separately, then joins them. With scale 2, "-12.5"
// gives value 12 and fraction 5; the fraction is padded to 50, and 12 * 100 + 50 is returned as
// -1250.
std::optional<std::int64_t> parse_fixed_point(std::string_view text, int scale) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;

  const auto dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty()) return std::nullopt;
  // Digits are needed on both sides of a dot, so "12." and ".5" are refused.
  if (dot != std::string_view::npos && frac.empty()) return std::nullopt;
  if (frac.size() > static_cast<std::size_t>(scale)) return std::nullopt;

  std::int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checked: "9223372036854775809" would otherwise wrap on its last digit.
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value))
      return std::nullopt;
  }
  std::int64_t fraction = 0;
  for (char c : frac) {
    if (c < '0' || c > '9') return std::nullopt;
    fraction = fraction * 10 + (c - '0');
  }
  // Missing decimals count as zeros: one decimal at scale 3 is multiplied by 100.
  fraction *= pow10(scale - static_cast<int>(frac.size()));
  const std::int64_t factor = pow10(scale);
  // Rearranged from value * factor + fraction <= max, so that the test itself cannot overflow. The
  // sign is applied last, so the smallest int64 is refused although its negative form would fit.
  if (value > (std::numeric_limits<std::int64_t>::max() - fraction) / factor) return std::nullopt;
  const std::int64_t units = value * factor + fraction;
  return negative ? -units : units;
}

// Splits the count into whole and fractional digits, then trims trailing zeros down to
// `min_decimals`. At scale 3 with no minimum, 1500 gives "1.5" and 2000 gives "2"; at scale 2 with
// a minimum of 2, 150000 stays "1500.00".
std::string format_fixed_point(std::int64_t units, int scale, int min_decimals) {
  const std::int64_t factor = pow10(scale);
  const bool negative = units < 0;
  // Work on the unsigned magnitude so the smallest int64 does not overflow.
  const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / factor);
  std::string frac = std::to_string(magnitude % factor);
  // Puts back the leading zeros lost by to_string: 1205 at scale 2 leaves 5, which must read "05"
  // for "12.05".
  frac.insert(0, static_cast<std::size_t>(scale) - frac.size(), '0');
  while (static_cast<int>(frac.size()) > min_decimals && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  if (out == "-0") out = "0";
  return out;
}

std::optional<Money> Money::parse(std::string_view text) {
  auto cents = parse_fixed_point(text, kScale);
  if (!cents) return std::nullopt;
  return Money(*cents);
}

std::optional<Money> Money::from_json(const nlohmann::json& value) {
  if (value.is_string()) return parse(value.get_ref<const std::string&>());
  if (value.is_number_integer()) {
    const auto units = value.get<std::int64_t>();
    // Tested before multiplying, because signed overflow is undefined behaviour. A JSON integer
    // counts whole units: 12 becomes 1200 cents.
    if (units > std::numeric_limits<std::int64_t>::max() / 100 ||
        units < std::numeric_limits<std::int64_t>::min() / 100)
      return std::nullopt;
    return Money(units * 100);
  }
  if (value.is_number_float()) {
    // Accept a float only when it holds an exact hundredth (12.5, not 12.345).
    const double d = value.get<double>();
    // The bound keeps the cents within 1e17, so the cast to int64 below is defined.
    if (!std::isfinite(d) || std::fabs(d) > 1e15) return std::nullopt;
    const double cents = std::round(d * 100.0);
    // The tolerance absorbs binary rounding: 0.29 * 100 falls just under 29 and is accepted as 29,
    // while 12.345 gives 1234.5, half a cent from a whole one, and is refused.
    if (std::fabs(cents - d * 100.0) > 1e-6) return std::nullopt;
    return Money(static_cast<std::int64_t>(cents));
  }
  return std::nullopt;
}

std::string Money::to_string() const { return format_fixed_point(cents_, kScale, kScale); }

std::optional<Quantity> Quantity::parse(std::string_view text) {
  auto milli = parse_fixed_point(text, kScale);
  if (!milli) return std::nullopt;
  return Quantity(*milli);
}

std::optional<Quantity> Quantity::from_json(const nlohmann::json& value) {
  if (value.is_string()) return parse(value.get_ref<const std::string&>());
  if (value.is_number_integer()) {
    const auto units = value.get<std::int64_t>();
    if (units > std::numeric_limits<std::int64_t>::max() / 1000 ||
        units < std::numeric_limits<std::int64_t>::min() / 1000)
      return std::nullopt;
    return Quantity(units * 1000);
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // At most 1e15 thousandths, again well inside int64 for the cast.
    if (!std::isfinite(d) || std::fabs(d) > 1e12) return std::nullopt;
    const double milli = std::round(d * 1000.0);
    if (std::fabs(milli - d * 1000.0) > 1e-6) return std::nullopt;
    return Quantity(static_cast<std::int64_t>(milli));
  }
  return std::nullopt;
}

std::string Quantity::to_string() const { return format_fixed_point(milli_, kScale, 0); }

namespace {

bool fits(WideInt v) { return v >= INT64_MIN && v <= INT64_MAX; }

// A quotient rounded half away from zero.
WideInt divide_rounded(WideInt n, WideInt d) {
  // Integer division cuts toward zero, so half the divisor is first added away from zero. With d =
  // 1000, 1499 gives 1, 1500 gives 2 and -1500 gives -2. `d` must be above 0.
  const WideInt half = d / 2;
  return n >= 0 ? (n + half) / d : (n - half) / d;
}

}  // namespace

Error money_overflow() {
  return Error::invalid("Montant hors limites : le calcul dépasse ce que la caisse peut enregistrer.");
}

Error quantity_overflow() {
  return Error::invalid("Quantité hors limites : le calcul dépasse ce que la caisse peut enregistrer.");
}

std::optional<Money> Money::from_wide(WideInt cents) {
  if (!fits(cents)) return std::nullopt;
  return Money(static_cast<std::int64_t>(cents));
}

Result<Money> Money::plus(Money o) const {
  std::int64_t out = 0;
  // The builtin reports overflow from the exact result, so the sum is never computed in a way that
  // is undefined.
  if (__builtin_add_overflow(cents_, o.cents_, &out)) return money_overflow();
  return Money(out);
}

Result<Money> Money::minus(Money o) const {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(cents_, o.cents_, &out)) return money_overflow();
  return Money(out);
}

Result<Money> Money::negated() const {
  // The smallest int64 has no positive counterpart; negating it would overflow.
  if (cents_ == INT64_MIN) return money_overflow();
  return Money(-cents_);
}

Money Money::less_floor_zero(Money o) const {
  // Settles the equal and larger cases first, so the difference below is above 0.
  if (o >= *this) return Money();
  auto d = from_wide(static_cast<WideInt>(cents_) - o.cents_);
  return d ? *d : Money();
}

std::optional<Quantity> Quantity::from_wide(WideInt milli) {
  if (!fits(milli)) return std::nullopt;
  return Quantity(static_cast<std::int64_t>(milli));
}

Result<Quantity> Quantity::plus(Quantity o) const {
  std::int64_t out = 0;
  if (__builtin_add_overflow(milli_, o.milli_, &out)) return quantity_overflow();
  return Quantity(out);
}

Result<Quantity> Quantity::minus(Quantity o) const {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(milli_, o.milli_, &out)) return quantity_overflow();
  return Quantity(out);
}

Quantity Quantity::less_floor_zero(Quantity o) const {
  if (o >= *this) return Quantity();
  auto d = from_wide(static_cast<WideInt>(milli_) - o.milli_);
  return d ? *d : Quantity();
}

WideInt wide_line_amount(Money unit_price, Quantity quantity) {
  // cents × milli / 1000: at most 2^126 in magnitude, well inside 128 bits.
  return divide_rounded(static_cast<WideInt>(unit_price.cents()) * quantity.milli(), 1000);
}

// 3.33 times 1.5 is 333 * 1500 = 499500, which rounds to 500 cents, or 5.00. The range is checked
// only after rounding, on the final amount.
Result<Money> line_amount(Money unit_price, Quantity quantity) {
  auto m = Money::from_wide(wide_line_amount(unit_price, quantity));
  if (!m) return money_overflow();
  return *m;
}

MoneyTotal MoneyTotal::from_wide(WideInt cents) {
  MoneyTotal t;
  t.cents_ = cents;
  return t;
}

// Stays on 128 bits, so a total too large for Money can still be averaged: 1000 cents over 3 gives
// 333.
MoneyTotal MoneyTotal::divided_by(std::int64_t n) const { return from_wide(divide_rounded(cents_, n)); }

// The one place where a total returns to 64 bits; adding and subtracting before it are unchecked.
Result<Money> MoneyTotal::money() const {
  auto m = Money::from_wide(cents_);
  if (!m) return money_overflow();
  return *m;
}

std::string MoneyTotal::to_string() const { return format_wide_fixed_point(cents_, Money::kScale, Money::kScale); }

Result<Quantity> QuantityTotal::quantity() const {
  auto q = Quantity::from_wide(milli_);
  if (!q) return quantity_overflow();
  return *q;
}

std::string QuantityTotal::to_string() const { return format_wide_fixed_point(milli_, Quantity::kScale, 0); }

// Builds the digits by hand, since std::to_string has no 128-bit overload.
std::string format_wide_fixed_point(WideInt units, int scale, int min_decimals) {
  const bool negative = units < 0;
  __extension__ typedef unsigned __int128 Unsigned;
  // The unsigned magnitude, so that the smallest value has one too.
  Unsigned magnitude = negative ? Unsigned(0) - static_cast<Unsigned>(units) : static_cast<Unsigned>(units);
  std::string digits;
  // Runs at least once, so that zero still gives the digit "0".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude > 0);
  const auto decimals = static_cast<std::size_t>(scale);
  // Leaves at least one digit before the decimals: 5 at scale 2 becomes "005", which splits into
  // "0" and "05" for "0.05".
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string frac = digits.substr(digits.size() - decimals);
  digits.resize(digits.size() - decimals);
  while (static_cast<int>(frac.size()) > min_decimals && frac.back() == '0') frac.pop_back();
  std::string out = (negative ? "-" : "") + digits + (frac.empty() ? "" : "." + frac);
  return out == "-0" ? "0" : out;
}

}  // namespace zelko
