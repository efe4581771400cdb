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
  if (dot != std::string_view::npos && frac.empty()) return std::nullopt;
  if (frac.size() > static_cast<std::size_t>(scale)) return std::nullopt;

  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 10;
  std::int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > kMax) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  std::int64_t fraction = 0;
  for (char c : frac) {
    if (c < '0' || c > '9') return std::nullopt;
    fraction = fraction * 10 + (c - '0');
  }
  fraction *= pow10(scale - static_cast<int>(frac.size()));
  const std::int64_t factor = pow10(scale);
  if (value > (std::numeric_limits<std::int64_t>::max() - fraction) / factor) return std::nullopt;
  const std::int64_t units = value * factor + fraction;
  return negative ? -units : units;
}

std::string format_fixed_point(std::int64_t units, int scale, int min_decimals) {
  const std::int64_t factor = pow10(scale);
  const bool negative = units < 0;
  // Work on the unsigned magnitude so the smallest int64 does not overflow.
  const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / factor);
  std::string frac = std::to_string(magnitude % factor);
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
    if (units > std::numeric_limits<std::int64_t>::max() / 100 ||
        units < std::numeric_limits<std::int64_t>::min() / 100)
      return std::nullopt;
    return from_units(units);
  }
  if (value.is_number_float()) {
    // Accept a float only when it holds an exact hundredth (12.5, not 12.345).
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e15) return std::nullopt;
    const double cents = std::round(d * 100.0);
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
    return from_units(units);
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e12) return std::nullopt;
    const double milli = std::round(d * 1000.0);
    if (std::fabs(milli - d * 1000.0) > 1e-6) return std::nullopt;
    return Quantity(static_cast<std::int64_t>(milli));
  }
  return std::nullopt;
}

std::string Quantity::to_string() const { return format_fixed_point(milli_, kScale, 0); }

Money line_amount(Money unit_price, Quantity quantity) {
  // cents × milli / 1000, rounded half away from zero; __int128 keeps large lines exact.
  __extension__ typedef __int128 wide;
  const wide product = static_cast<wide>(unit_price.cents()) * quantity.milli();
  const wide half = product >= 0 ? 500 : -500;
  return Money::from_cents(static_cast<std::int64_t>((product + half) / 1000));
}

}  // namespace zelko
