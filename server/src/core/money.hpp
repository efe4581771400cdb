#pragma once

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelko {

// Parses a plain decimal text ("1500", "-12.5", "0.05") into an integer count of 10^-scale units.
// Refuses exponents, signs other than a leading '-', thousands separators and extra decimals.
std::optional<std::int64_t> parse_fixed_point(std::string_view text, int scale);
std::string format_fixed_point(std::int64_t units, int scale, int min_decimals);

// An amount of money as an integer count of hundredths. Decimal text only at the JSON edge.
class Money {
 public:
  static constexpr int kScale = 2;

  constexpr Money() = default;
  static constexpr Money from_cents(std::int64_t cents) { return Money(cents); }
  static constexpr Money from_units(std::int64_t units) { return Money(units * 100); }
  static std::optional<Money> parse(std::string_view text);
  // Accepts a decimal text or a JSON integer; anything else is refused.
  static std::optional<Money> from_json(const nlohmann::json& value);

  constexpr std::int64_t cents() const { return cents_; }
  constexpr bool is_zero() const { return cents_ == 0; }
  constexpr bool is_negative() const { return cents_ < 0; }
  // "1500.00", "-12.50": always two decimals on the wire.
  std::string to_string() const;

  constexpr Money operator+(Money o) const { return Money(cents_ + o.cents_); }
  constexpr Money operator-(Money o) const { return Money(cents_ - o.cents_); }
  constexpr Money operator-() const { return Money(-cents_); }
  Money& operator+=(Money o) { cents_ += o.cents_; return *this; }
  Money& operator-=(Money o) { cents_ -= o.cents_; return *this; }
  constexpr auto operator<=>(const Money&) const = default;

 private:
  constexpr explicit Money(std::int64_t cents) : cents_(cents) {}
  std::int64_t cents_ = 0;
};

// A quantity as an integer count of thousandths.
class Quantity {
 public:
  static constexpr int kScale = 3;

  constexpr Quantity() = default;
  static constexpr Quantity from_milli(std::int64_t milli) { return Quantity(milli); }
  static constexpr Quantity from_units(std::int64_t units) { return Quantity(units * 1000); }
  static std::optional<Quantity> parse(std::string_view text);
  // Accepts a decimal text or a JSON number with at most three decimals.
  static std::optional<Quantity> from_json(const nlohmann::json& value);

  constexpr std::int64_t milli() const { return milli_; }
  constexpr bool is_zero() const { return milli_ == 0; }
  constexpr bool is_negative() const { return milli_ < 0; }
  // "2", "1.5", "0.125": no trailing zeros.
  std::string to_string() const;

  constexpr Quantity operator+(Quantity o) const { return Quantity(milli_ + o.milli_); }
  constexpr Quantity operator-(Quantity o) const { return Quantity(milli_ - o.milli_); }
  constexpr auto operator<=>(const Quantity&) const = default;

 private:
  constexpr explicit Quantity(std::int64_t milli) : milli_(milli) {}
  std::int64_t milli_ = 0;
};

// price × quantity, rounded half away from zero to the hundredth.
Money line_amount(Money unit_price, Quantity quantity);

}  // namespace zelko
