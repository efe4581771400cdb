/*
 * Supplies the real-time wait clock as a single shared instance; it ignores poke because
 * cv.wait_until itself wakes when the steady clock reaches the deadline.
 */
#include "channel.hpp"

namespace zelko::printing {

namespace {

class SteadyWaitClock final : public WaitClock {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                  const std::function<void()>&) override {
    cv.wait_until(lock, deadline);
  }
};

}  // namespace

WaitClock& steady_wait_clock() {
  static SteadyWaitClock clock;
  return clock;
}

}  // namespace zelko::printing
