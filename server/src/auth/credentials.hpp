#pragma once

#include "auth/records.hpp"
#include "core/result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelko::auth {

// Argon2id hashing of passwords and PINs, every call of the server through here. Each hash costs
// ~0.15 s and 64 MiB, so only a few run at once; the others wait their turn, and answer 429 when the
// wait is long. Never call these while holding a database connection: read, let go, hash, then write.
Result<std::string> hash_secret(std::string_view secret);
Result<bool> verify_secret(const std::string& stored_hash, std::string_view secret);

// The password check of a sign-in. Without an account it spends the time of a check anyway, so an
// unknown phone answers as slowly as a known one.
Result<bool> check_password(const std::optional<UserRow>& user, std::string_view password);

// Tests only: runs before each hash, in its slot, so a test can hold a sign-in in its hash.
void set_hash_hook(std::function<void()> hook);

}  // namespace zelko::auth
