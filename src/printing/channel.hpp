// One-print channels between the UI thread and a waiting thread, and the clock their waits run on.
// A receiver learns that nobody can send any more (every sender released) as well as a time-out, so a
// handler that goes with its window ends the wait at once instead of after the full delay.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace zelko::printing {

class WaitClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  virtual ~WaitClock() = default;
  virtual Instant now() = 0;
  // Sleeps on `cv` (with `lock` held) until notified, `deadline` or a spurious wake-up. `poke` wakes
  // this waiter; a clock whose time moves by other means than the wall calls it when time moves.
  virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                          const std::function<void()>& poke) = 0;
};

// The steady clock of the machine.
WaitClock& steady_wait_clock();

struct TimedOut {};
struct Closed {};

template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<T> queue;
    int senders = 0;
    bool receiver = true;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State> s) : token_(std::make_shared<Token>(std::move(s))) {}
    // False when the receiving end is gone: the value is dropped.
    bool send(T value) const {
      if (!token_) return false;
      auto& s = *token_->state;
      std::lock_guard lock(s.mutex);
      if (!s.receiver) return false;
      s.queue.push_back(std::move(value));
      s.cv.notify_all();
      return true;
    }
    void reset() { token_.reset(); }
    explicit operator bool() const { return static_cast<bool>(token_); }

   private:
    // Copies of a sender share one token; the channel closes when the last token goes.
    struct Token {
      explicit Token(std::shared_ptr<State> s) : state(std::move(s)) {
        std::lock_guard lock(state->mutex);
        ++state->senders;
      }
      ~Token() {
        std::lock_guard lock(state->mutex);
        --state->senders;
        state->cv.notify_all();
      }
      std::shared_ptr<State> state;
    };
    std::shared_ptr<Token> token_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> s) : state_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->receiver = false;
      state_->queue.clear();
    }

    // The first value, or time-out after `timeout`, or closed when no sender is left.
    std::variant<T, TimedOut, Closed> recv_for(WaitClock& clock, std::chrono::nanoseconds timeout) {
      auto s = state_;
      const auto deadline = clock.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
      std::unique_lock lock(s->mutex);
      const auto poke = [s] {
        std::lock_guard l(s->mutex);
        s->cv.notify_all();
      };
      for (;;) {
        if (!s->queue.empty()) {
          T value = std::move(s->queue.front());
          s->queue.pop_front();
          return value;
        }
        if (s->senders == 0) return Closed{};
        if (clock.now() >= deadline) return TimedOut{};
        clock.wait_until(s->cv, lock, deadline, poke);
      }
    }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<State>();
    return {Sender(s), Receiver(s)};
  }
};

}  // namespace zelko::printing
