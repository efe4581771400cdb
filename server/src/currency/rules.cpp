/*
 * Turns the rates typed for a quantity of currency into rates for one unit, checks codes and days,
 * and converts amounts. Rates are whole millionths of GNF, and both unit_rates and convert_amount
 * divide through mul_div, so rounding and overflow are settled in one place. Nothing here keeps
 * state or reads the database.
 */
#include "currency/rules.hpp"

#include <initializer_list>
#include <utility>

namespace zelko::currency {

namespace {

__extension__ typedef __int128 Wide;

}  // namespace

std::string rate_text(std::int64_t millionths) { return format_fixed_point(millionths, kRateScale, 0); }

// Works on 128 bits, where the product of two 64-bit values fits. The division truncates toward
// zero, so half of c is first added on the side of n's sign: 5 × 1 ÷ 2 gives 6 / 2 = 3, and -5
// gives -3. c must be above 0.
std::optional<std::int64_t> mul_div(std::int64_t a, std::int64_t b, std::int64_t c) {
  const Wide n = static_cast<Wide>(a) * b;
  const Wide half = c / 2;
  const Wide q = n >= 0 ? (n + half) / c : (n - half) / c;
  if (q > INT64_MAX || q < INT64_MIN) return std::nullopt;
  return static_cast<std::int64_t>(q);
}

std::string code_of(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  // `last` is used only when `first` was found, so text made of blanks alone gives an empty code.
  text = first == std::string::npos ? std::string{} : text.substr(first, last - first + 1);
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool is_currency_code(const std::string& code) {
  if (code.size() != 3) return false;
  for (char c : code)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

bool is_day(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  // Both pairs are known to be digits by now, so std::stoi cannot throw.
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

Result<UnitRates> unit_rates(const RatesGiven& given) {
  const std::int64_t per = given.base_quantity.value_or(kRateOne);
  auto per_unit = [&](std::optional<std::int64_t> rate) -> std::optional<std::int64_t> {
    if (!rate) return std::nullopt;
    // 15,000 GNF for 100 units is 15,000,000,000 × 1,000,000 ÷ 100,000,000 = 150,000,000, or 150
    // GNF each. A result that does not fit becomes one above the cap, so that the check below
    // refuses it instead of taking it for an absent rate. `per` must not be 0.
    return mul_div(*rate, kRateOne, per).value_or(kMaxRate + 1);
  };
  UnitRates out;
  out.buy = per_unit(given.buy);
  out.sell = per_unit(given.sell);
  const auto reference =
      given.reference ? per_unit(given.reference) : std::optional<std::int64_t>((*out.buy + *out.sell + 1) / 2);
  // A tiny quantity can lift a rate past what any currency is worth.
  std::optional<Error> refused;
  // The first refusal gives the error its general message; later ones only add their field, so one
  // answer names each wrong rate.
  auto refuse = [&](const char* field, const char* text) {
    if (!refused) refused = Error::bad_input(text);
    refused->field(field, text);
  };
  for (auto [field, value] :
       {std::pair{"rate_to_base", reference}, std::pair{"buy_rate", out.buy}, std::pair{"sell_rate", out.sell}}) {
    if (value && (*value > kMaxRate))
      refuse(field, "Le taux pour 1 unité est trop grand.");
    else if (value && *value <= 0)
      refuse(field, "Le taux pour 1 unité arrondi vaut 0 : augmentez la précision.");
  }
  if (refused) return *refused;
  out.reference = *reference;
  return out;
}

// Both rates are in millionths, so the scale cancels out: 100.00 at a rate of 8,600 into a
// currency at 9,400 is 10,000 × 8,600 ÷ 9,400 = 9,149 hundredths, or 91.49. to_rate must be above
// 0.
std::optional<Money> convert_amount(Money amount, std::int64_t from_rate, std::int64_t to_rate) {
  const auto cents = mul_div(amount.cents(), from_rate, to_rate);
  if (!cents) return std::nullopt;
  return Money::from_cents(*cents);
}

}  // namespace zelko::currency
