#include "notifications/rules.hpp"

namespace zelko::notifications {

std::string group_digits(std::int64_t units) {
  const bool negative = units < 0;
  std::string digits = std::to_string(negative ? -units : units);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string gnf_text(const MoneyTotal& amount) {
  // Rounded to the franc on 128 bits, then grouped from the decimal text: a total of any size.
  const WideInt cents = amount.cents();
  std::string digits = format_wide_fixed_point((cents + (cents >= 0 ? 50 : -50)) / 100, 0, 0);
  const bool negative = digits.front() == '-';
  if (negative) digits.erase(0, 1);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return (negative ? "-" : "") + out + " GNF";
}

CreditLevel credit_level(Money balance, Money threshold) {
  if (balance < threshold) return CreditLevel::None;
  // Twice the threshold, on 128 bits so that no threshold can overflow.
  const WideInt twice = static_cast<WideInt>(threshold.cents()) * 2;
  return balance.cents() >= twice ? CreditLevel::Danger : CreditLevel::Warning;
}

}  // namespace zelko::notifications
