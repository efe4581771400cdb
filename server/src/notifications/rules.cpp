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

std::string gnf_text(Money amount) {
  const auto cents = amount.cents();
  return group_digits((cents + (cents >= 0 ? 50 : -50)) / 100) + " GNF";
}

CreditLevel credit_level(Money balance, Money threshold) {
  if (balance < threshold) return CreditLevel::None;
  return balance >= threshold + threshold ? CreditLevel::Danger : CreditLevel::Warning;
}

}  // namespace zelko::notifications
