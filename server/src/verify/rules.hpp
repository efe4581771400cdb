#pragma once

#include <string>
#include <string_view>

namespace zelko::verify {

// "Mamadou Diallo" → "M••••••• D•••••": the first letter of each word.
std::string mask_name(std::string_view text);
// "Ciment Portland 50 kg" → "Cim••• Port•••• 50 kg": about the first half of each longer word.
std::string mask_label(std::string_view text);
// A text that could be a token we issued (base64url, 16 to 64 characters).
bool plausible_token(const std::string& token);

}  // namespace zelko::verify
