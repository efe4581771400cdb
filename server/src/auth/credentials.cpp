#include "auth/credentials.hpp"

#include "core/crypto.hpp"
#include "http/connection.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace zelko::auth {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMaxWait = std::chrono::seconds(10);
const char* kBusy = "Le serveur est très sollicité : réessayez dans un instant.";

std::function<void()> g_hook;

// The hashing slots and the calls waiting for one. Two hashes at once keep a two-core machine
// answering everything else. A freed slot goes to the accounts in turn, one call each, so a flood
// of calls for one account (or for phones of no account, which share a turn) leaves every other
// account its turn.
class HashQueue {
 public:
  // Told true when it has the slot, false when its wait ran out; false back when the call is gone.
  using Grant = std::function<bool(bool)>;

  explicit HashQueue(int slots) : free_(slots) {}

  // A slot at once, when one is free and nobody waits.
  bool try_take() {
    std::lock_guard lock(mutex_);
    if (free_ == 0 || !turns_.empty()) return false;
    --free_;
    return true;
  }

  // The call's turn: `grant` is called once, maybe at once, maybe from another thread.
  void wait(const std::string& account, Grant grant) {
    {
      std::unique_lock lock(mutex_);
      if (free_ == 0 || !turns_.empty()) {
        auto& line = waiting_[account];
        if (line.empty()) turns_.push_back(account);
        line.push_back({Clock::now() + kMaxWait, std::move(grant)});
        return;
      }
      --free_;
    }
    if (!grant(true)) give_back();
  }

  void give_back() {
    for (;;) {
      Waiter next;
      {
        std::lock_guard lock(mutex_);
        if (turns_.empty()) {
          ++free_;
          return;
        }
        const auto account = std::move(turns_.front());
        turns_.pop_front();
        auto it = waiting_.find(account);
        next = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty())
          waiting_.erase(it);
        else
          turns_.push_back(account);
      }
      // A call that waited too long is answered busy and takes no slot.
      if (Clock::now() >= next.until) {
        next.grant(false);
        continue;
      }
      if (next.grant(true)) return;
    }
  }

 private:
  struct Waiter {
    Clock::time_point until;
    Grant grant;
  };
  std::mutex mutex_;
  int free_;
  std::map<std::string, std::deque<Waiter>> waiting_;
  std::deque<std::string> turns_;
};

HashQueue& queue() {
  static HashQueue q(2);
  return q;
}

// A slot given to a request while it waited: it holds it for its whole next run.
struct HeldSlot {
  bool granted = false;
  ~HeldSlot() {
    if (granted) queue().give_back();
  }
};

// Waits here, on this thread: for callers outside the connection loop (start-up, tests).
bool wait_in_place(const std::string& account) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    bool granted = false;
    bool gone = false;
  };
  auto w = std::make_shared<Wait>();
  queue().wait(account, [w](bool granted) {
    std::lock_guard lock(w->mutex);
    if (w->gone) return false;
    w->answered = true;
    w->granted = granted;
    w->done.notify_one();
    return true;
  });
  std::unique_lock lock(w->mutex);
  if (!w->done.wait_for(lock, kMaxWait + std::chrono::seconds(1), [&] { return w->answered; })) {
    w->gone = true;
    return false;
  }
  return w->granted;
}

template <class Work>
auto with_slot(const std::string& account, Work work) -> Result<decltype(work())> {
  // Woken with a slot (or told its wait ran out) after an earlier run asked to wait.
  if (auto held = std::static_pointer_cast<HeldSlot>(http::held_by_this_run())) {
    if (!held->granted) return Error::throttled(kBusy);
    if (g_hook) g_hook();
    return work();
  }
  if (!queue().try_take()) {
    // No slot free: on the connection loop the call waits holding no thread and runs again with
    // its slot; elsewhere it waits here.
    const bool deferred = http::run_again_later(kMaxWait + std::chrono::seconds(1), [&](http::Wake wake) {
      queue().wait(account, [wake](bool granted) {
        auto slot = std::make_shared<HeldSlot>();
        slot->granted = granted;
        if (wake(slot)) return true;
        slot->granted = false;
        return false;
      });
    });
    if (deferred) return Error::throttled(kBusy);  // not sent: the next run answers
    if (!wait_in_place(account)) return Error::throttled(kBusy);
  }
  struct Release {
    ~Release() { queue().give_back(); }
  } release;
  if (g_hook) g_hook();
  return work();
}

}  // namespace

void set_hash_hook(std::function<void()> hook) { g_hook = std::move(hook); }

Result<std::string> hash_secret(std::string_view secret) {
  return with_slot("", [&] { return crypto::hash_secret(secret); });
}

Result<bool> verify_secret(const std::string& stored_hash, std::string_view secret) {
  return with_slot("", [&] { return crypto::verify_secret(stored_hash, secret); });
}

Result<bool> check_password(const std::optional<UserRow>& user, std::string_view password) {
  // Each account has its turn; phones of no account share one.
  const std::string account = user ? "user:" + std::to_string(user->id) : "none";
  return with_slot(account, [&] {
    if (user) return crypto::verify_secret(user->password_hash, password);
    crypto::burn_verification(password);
    return false;
  });
}

}  // namespace zelko::auth
