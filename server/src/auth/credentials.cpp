#include "auth/credentials.hpp"

#include "core/crypto.hpp"

#include <chrono>
#include <semaphore>

namespace zelko::auth {

namespace {

// Two hashes at once keep a two-core machine answering everything else.
std::counting_semaphore<2>& hash_slots() {
  static std::counting_semaphore<2> slots(2);
  return slots;
}

constexpr auto kMaxWait = std::chrono::seconds(10);
const char* kBusy = "Le serveur est très sollicité : réessayez dans un instant.";

std::function<void()> g_hook;

template <class Work>
auto with_slot(Work work) -> Result<decltype(work())> {
  if (!hash_slots().try_acquire_for(kMaxWait)) return Error::throttled(kBusy);
  struct Release {
    ~Release() { hash_slots().release(); }
  } release;
  if (g_hook) g_hook();
  return work();
}

}  // namespace

void set_hash_hook(std::function<void()> hook) { g_hook = std::move(hook); }

Result<std::string> hash_secret(std::string_view secret) {
  return with_slot([&] { return crypto::hash_secret(secret); });
}

Result<bool> verify_secret(const std::string& stored_hash, std::string_view secret) {
  return with_slot([&] { return crypto::verify_secret(stored_hash, secret); });
}

Result<bool> check_password(const std::optional<UserRow>& user, std::string_view password) {
  return with_slot([&] {
    if (user) return crypto::verify_secret(user->password_hash, password);
    crypto::burn_verification(password);
    return false;
  });
}

}  // namespace zelko::auth
