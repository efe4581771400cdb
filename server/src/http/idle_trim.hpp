#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zelko::http {

// Memory that requests served side by side took from malloc stays in their threads' arenas once
// they end (glibc keeps one arena per busy thread): after 16 parallel readers the server kept
// ~36 MB it no longer used. Capping the arenas slowed parallel requests, so instead the free
// memory is handed back once no request has run for `quiet`.
class IdleTrim {
 public:
  // `trim` (malloc_trim by default) runs on the trimmer's own thread; `rest`, when given, also runs
  // there once no request has run for `rest_after` (longer than `quiet`).
  explicit IdleTrim(std::chrono::milliseconds quiet, std::function<void()> trim = {},
                    std::chrono::milliseconds rest_after = {}, std::function<void()> rest = {});
  ~IdleTrim();
  IdleTrim(const IdleTrim&) = delete;
  IdleTrim& operator=(const IdleTrim&) = delete;

  // Held for the length of one request.
  class Busy {
   public:
    explicit Busy(IdleTrim& owner) : owner_(owner) { owner_.in_flight_.fetch_add(1, std::memory_order_relaxed); }
    ~Busy() { owner_.ended(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    IdleTrim& owner_;
  };

  std::uint64_t trims() const { return trims_.load(); }
  std::uint64_t rests() const { return rests_.load(); }
  // Times the trimmer has looked (trimmed or not): lets a caller wait for it to have looked.
  std::uint64_t checks() const { return checks_.load(); }

 private:
  void ended();
  void run();

  using Clock = std::chrono::steady_clock;
  const std::chrono::milliseconds quiet_;
  const std::function<void()> trim_;
  const std::chrono::milliseconds rest_after_;
  const std::function<void()> rest_;
  std::atomic<int> in_flight_{0};
  std::atomic<std::uint64_t> ended_count_{0};
  std::atomic<Clock::rep> last_end_{0};
  std::atomic<std::uint64_t> trims_{0};
  std::atomic<std::uint64_t> rests_{0};
  std::atomic<std::uint64_t> checks_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zelko::http
