/*
 * One background thread looks every half `quiet` and compares the count of ended requests with the
 * counts it last acted on, so a stretch of traffic gets one `trim` and later one `rest`, not one
 * per look. Requests touch only atomics and don't wait for the mutex, which covers the stop flag
 * and the sleep.
 */
#include "http/idle_trim.hpp"

#include <malloc.h>

#include <algorithm>

namespace zelko::http {

IdleTrim::IdleTrim(std::chrono::milliseconds quiet, std::function<void()> trim, std::chrono::milliseconds rest_after,
                   std::function<void()> rest)
    : quiet_(quiet),
      trim_(trim ? std::move(trim) : [] { malloc_trim(0); }),
      rest_after_(std::max(rest_after, quiet)),
      rest_(std::move(rest)) {
  thread_ = std::thread([this] { run(); });
}

IdleTrim::~IdleTrim() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void IdleTrim::ended() {
  // Stored before the count's release, so a look that sees this end also sees a time at least as
  // recent.
  last_end_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  ended_count_.fetch_add(1, std::memory_order_release);
  in_flight_.fetch_sub(1, std::memory_order_release);
}

void IdleTrim::run() {
  // Requests ended when memory was last handed back, and when `rest` last ran.
  std::uint64_t seen = 0, rested = 0;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, quiet_ / 2, [this] { return stopping_; })) {
    const auto ended = ended_count_.load(std::memory_order_acquire);
    const auto since = Clock::now() - Clock::time_point(Clock::duration(last_end_.load(std::memory_order_relaxed)));
    const bool idle = in_flight_.load(std::memory_order_acquire) == 0;
    if (ended != seen && idle && since >= quiet_) {
      seen = ended;
      // Unlocked while the callback runs, so the destructor can set `stopping_` meanwhile; its
      // join still waits for the callback to return.
      lock.unlock();
      trim_();
      trims_.fetch_add(1);
      lock.lock();
    } else if (rest_ && ended == seen && ended != rested && idle && since >= rest_after_) {
      rested = ended;
      lock.unlock();
      rest_();
      rests_.fetch_add(1);
      lock.lock();
    }
    checks_.fetch_add(1);
  }
}

}  // namespace zelko::http
