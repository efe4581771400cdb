#pragma once

// A manager's approval by PIN, as the register asks it for a price below the floor; other families
// that need the same approval (a discount) ask it the same way, under the same throttle.

#include "auth/throttle.hpp"
#include "core/result.hpp"
#include "http/router.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::pos::items {

// The manager whose PIN this is, none when it is nobody's; read before the write transaction begins.
Result<std::optional<std::int64_t>> manager_with_pin(http::Request& req, const std::string& pin);
auth::Throttle& manager_pin_throttle();
inline constexpr const char* kTooManyPins = "Trop de PIN gérant erronés : réessayez dans quelques minutes.";

}  // namespace zelko::pos::items
