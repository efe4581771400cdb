#pragma once

#include "core/result.hpp"

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelko {

// Parses a plain decimal text ("1500", "-12.5", "0.05") into an integer count of 10^-scale units.
// Refuses exponents, signs other than a leading '-', thousands separators and extra decimals.
std::optional<std::int64_t> parse_fixed_point(std::string_view text, int scale);
std::string format_fixed_point(std::int64_t units, int scale, int min_decimals);

// 128 bits: wide enough for a product of two 64-bit values, or a sum of up to 2^64 of them.
__extension__ typedef __int128 WideInt;

// The refusal of a computation whose result a 64-bit amount or quantity cannot hold.
Error money_overflow();
Error quantity_overflow();

// An amount of money as an integer count of hundredths. Decimal text only at the JSON edge.
// Arithmetic is checked: a result beyond 64 bits is a refusal, never a wrapped number.
class Money {
 public:
  static constexpr int kScale = 2;

  constexpr Money() = default;
  static constexpr Money from_cents(std::int64_t cents) { return Money(cents); }
  // For constants and values already bounded; a value that cannot be held is a programming error.
  static constexpr Money from_units(std::int64_t units) {
    if (units > INT64_MAX / 100 || units < INT64_MIN / 100) throw std::overflow_error("Money::from_units");
    return Money(units * 100);
  }
  // nullopt when the 128-bit value is beyond 64 bits.
  static std::optional<Money> from_wide(WideInt cents);
  static std::optional<Money> parse(std::string_view text);
  // Accepts a decimal text or a JSON integer; anything else is refused.
  static std::optional<Money> from_json(const nlohmann::json& value);

  constexpr std::int64_t cents() const { return cents_; }
  constexpr bool is_zero() const { return cents_ == 0; }
  constexpr bool is_negative() const { return cents_ < 0; }
  // "1500.00", "-12.50": always two decimals on the wire.
  std::string to_string() const;

  Result<Money> plus(Money o) const;
  Result<Money> minus(Money o) const;
  Result<Money> negated() const;
  // What is left of `this` once `o` is taken off, never below 0 (both are 0 or more: no overflow).
  Money less_floor_zero(Money o) const;
  constexpr auto operator<=>(const Money&) const = default;

 private:
  constexpr explicit Money(std::int64_t cents) : cents_(cents) {}
  std::int64_t cents_ = 0;
};

// A quantity as an integer count of thousandths, with the same checked arithmetic.
class Quantity {
 public:
  static constexpr int kScale = 3;

  constexpr Quantity() = default;
  static constexpr Quantity from_milli(std::int64_t milli) { return Quantity(milli); }
  static constexpr Quantity from_units(std::int64_t units) {
    if (units > INT64_MAX / 1000 || units < INT64_MIN / 1000) throw std::overflow_error("Quantity::from_units");
    return Quantity(units * 1000);
  }
  static std::optional<Quantity> from_wide(WideInt milli);
  static std::optional<Quantity> parse(std::string_view text);
  // Accepts a decimal text or a JSON number with at most three decimals.
  static std::optional<Quantity> from_json(const nlohmann::json& value);

  constexpr std::int64_t milli() const { return milli_; }
  constexpr bool is_zero() const { return milli_ == 0; }
  constexpr bool is_negative() const { return milli_ < 0; }
  // "2", "1.5", "0.125": no trailing zeros.
  std::string to_string() const;

  Result<Quantity> plus(Quantity o) const;
  Result<Quantity> minus(Quantity o) const;
  // What is left of `this` once `o` is taken off, never below 0 (both are 0 or more: no overflow).
  Quantity less_floor_zero(Quantity o) const;
  constexpr auto operator<=>(const Quantity&) const = default;

 private:
  constexpr explicit Quantity(std::int64_t milli) : milli_(milli) {}
  std::int64_t milli_ = 0;
};

// price × quantity, rounded half away from zero to the hundredth; refused when it does not fit.
Result<Money> line_amount(Money unit_price, Quantity quantity);
// The same product on 128 bits, which cannot overflow: for figures that are only shown.
WideInt wide_line_amount(Money unit_price, Quantity quantity);

// A running total kept on 128 bits, so that no set of stored rows can overflow it. Reports show it as
// it is; a total that must become one amount again is checked then.
class MoneyTotal {
 public:
  MoneyTotal() = default;
  MoneyTotal(Money m) : cents_(m.cents()) {}  // NOLINT: implicit on purpose
  static MoneyTotal from_wide(WideInt cents);

  MoneyTotal& add(Money m) {
    cents_ += m.cents();
    return *this;
  }
  MoneyTotal& subtract(Money m) {
    cents_ -= m.cents();
    return *this;
  }
  MoneyTotal& add(const MoneyTotal& t) {
    cents_ += t.cents_;
    return *this;
  }
  MoneyTotal& subtract(const MoneyTotal& t) {
    cents_ -= t.cents_;
    return *this;
  }

  WideInt cents() const { return cents_; }
  bool is_negative() const { return cents_ < 0; }
  // The total divided by `n` (above 0), rounded half away from zero.
  MoneyTotal divided_by(std::int64_t n) const;
  Result<Money> money() const;
  // "1500.00", any size.
  std::string to_string() const;
  bool operator==(const MoneyTotal& o) const { return cents_ == o.cents_; }

 private:
  WideInt cents_ = 0;
};

class QuantityTotal {
 public:
  QuantityTotal() = default;
  QuantityTotal& add(Quantity q) {
    milli_ += q.milli();
    return *this;
  }
  QuantityTotal& subtract(Quantity q) {
    milli_ -= q.milli();
    return *this;
  }
  WideInt milli() const { return milli_; }
  Result<Quantity> quantity() const;
  // "2", "1.5", any size.
  std::string to_string() const;
  bool operator==(const QuantityTotal& o) const { return milli_ == o.milli_; }

 private:
  WideInt milli_ = 0;
};

// A decimal text of a 128-bit count of 10^-scale units, like format_fixed_point.
std::string format_wide_fixed_point(WideInt units, int scale, int min_decimals);

}  // namespace zelko
