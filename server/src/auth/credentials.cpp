#include "auth/credentials.hpp"

#include "auth/hash_queue.hpp"
#include "core/crypto.hpp"
#include "http/connection.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zelko::auth {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMaxWait = std::chrono::seconds(10);
const char* kBusy = "Le serveur est très sollicité : réessayez dans un instant.";

std::function<void()> g_hook;

// Two hashes at once keep a two-core machine answering everything else; phones of no account
// share one of the two, so a flood of made-up ones leaves the other to the accounts.
const std::string kNoAccount = "none";

HashQueue& queue() {
  static HashQueue q(2, kNoAccount, 1);
  return q;
}

// A slot given to a request while it waited: it holds it for its whole next run.
struct HeldSlot {
  std::string account;
  bool granted = false;
  ~HeldSlot() {
    if (granted) queue().give_back(account);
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
  queue().wait(account, Clock::now() + kMaxWait, [w](bool granted) {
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
  if (!queue().try_take(account)) {
    // No slot free: on the connection loop the call waits holding no thread and runs again with
    // its slot; elsewhere it waits here.
    const bool deferred = http::run_again_later(kMaxWait + std::chrono::seconds(1), [&](http::Wake wake) {
      queue().wait(account, Clock::now() + kMaxWait, [wake, account](bool granted) {
        auto slot = std::make_shared<HeldSlot>();
        slot->account = account;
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
    const std::string& account;
    ~Release() { queue().give_back(account); }
  } release{account};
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
  const std::string account = user ? "user:" + std::to_string(user->id) : kNoAccount;
  return with_slot(account, [&] {
    if (user) return crypto::verify_secret(user->password_hash, password);
    crypto::burn_verification(password);
    return false;
  });
}

}  // namespace zelko::auth
