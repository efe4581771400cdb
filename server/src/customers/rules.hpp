#pragma once

#include <string>
#include <string_view>

namespace zelko::customers {

// LIKE pattern for "contains", with the user's % and _ taken literally (ESCAPE '\').
std::string contains_pattern(std::string_view text);
// The digits of a text: a phone is matched on them, whatever spaces either side holds.
std::string digits_of(std::string_view text);

}  // namespace zelko::customers
