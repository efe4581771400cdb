#pragma once

#include "core/money.hpp"

#include <cstdint>
#include <string>

namespace zelko::notifications {

// 1500000 → "1 500 000": French digit groups for the alert texts (whole GNF).
std::string group_digits(std::int64_t units);
// 1500000.50 → "1 500 001 GNF": an amount rounded to the franc, for a text.
std::string gnf_text(const MoneyTotal& amount);

// A customer owing the threshold is an alert; twice as much is urgent.
enum class CreditLevel { None, Warning, Danger };
CreditLevel credit_level(Money balance, Money threshold);

}  // namespace zelko::notifications
