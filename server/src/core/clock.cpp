/*
 * Gives the current time as epoch seconds through one replaceable, process-wide clock, and formats
 * such counts as UTC text. now_seconds() reads whichever clock is installed, the system's at
 * first. The pointer is atomic, so a swap is not a data race with readers.
 */
#include "core/clock.hpp"

#include <chrono>
#include <ctime>

namespace zelko {

namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t now() const override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

std::atomic<Clock*>& installed() {
  // Built on first use, so it does not depend on static initialization order.
  static std::atomic<Clock*> clock{&system_clock()};
  return clock;
}

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

void set_clock(Clock& clock) { installed().store(&clock); }

Clock& current_clock() { return *installed().load(); }

std::int64_t ShiftedClock::now() const { return system_clock().now() + offset_.load(); }

void ShiftedClock::advance(std::int64_t seconds) {
  if (seconds > 0) offset_.fetch_add(seconds);
}

std::int64_t now_seconds() { return current_clock().now(); }

std::string iso_utc(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace zelko
