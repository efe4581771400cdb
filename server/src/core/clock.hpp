#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace zelko {

// The server's wall clock. Every rule that reads the time (token and activation lifetimes,
// temporary passwords, dates written on records) goes through now_seconds(), so that a test can
// move the time on instead of waiting for it.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the epoch, UTC.
  virtual std::int64_t now() const = 0;
};

// The system's clock.
Clock& system_clock();
// The clock now_seconds() reads; the system's unless another was installed. The clock must live
// until it is replaced; install it before the server answers requests.
void set_clock(Clock& clock);
Clock& current_clock();

// The system's clock moved on by what a test asked (the test controls' clock).
class ShiftedClock final : public Clock {
 public:
  std::int64_t now() const override;
  // Moves the time on by `seconds` (never back: lifetimes count from earlier readings).
  void advance(std::int64_t seconds);
  std::int64_t offset() const { return offset_.load(); }

 private:
  std::atomic<std::int64_t> offset_{0};
};

// Seconds since the epoch, UTC, by the current clock.
std::int64_t now_seconds();
// "2026-12-15T06:04:05Z" for a count of seconds since the epoch.
std::string iso_utc(std::int64_t seconds);

}  // namespace zelko
