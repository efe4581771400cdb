#pragma once

#include <cstdint>
#include <string>

namespace zelko {

// Seconds since the epoch, UTC.
std::int64_t now_seconds();
// "2026-12-15T06:04:05Z" for a count of seconds since the epoch.
std::string iso_utc(std::int64_t seconds);

}  // namespace zelko
