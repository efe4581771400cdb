#pragma once

// What the register's domain functions share: the instant, a field's refusal, the open-sale check.

#include "core/result.hpp"
#include "pos/records.hpp"

#include <string>

namespace zelko::pos {

std::string now_text();
Error field_error(const std::string& field, const std::string& message);
// A sale still taking lines and payments (409 otherwise).
Status require_open(const SaleRow& sale);

}  // namespace zelko::pos
