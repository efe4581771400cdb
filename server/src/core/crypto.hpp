#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelko::crypto {

// Starts libsodium; call once before any other function here. False when it cannot start.
bool init();

// `bytes` random bytes, as lower-case hex or as unpadded base64url.
std::string random_hex(std::size_t bytes);
std::string random_token(std::size_t bytes = 32);
// A uniformly drawn integer in [0, upper).
std::uint32_t random_below(std::uint32_t upper);

// What is stored for a token: a keyless BLAKE2b-256 of it, in hex. Tokens are random enough that
// no salt or slow hash is needed; a stolen table still gives no usable token.
std::string token_hash(std::string_view token);

// Argon2id (libsodium's interactive limits) in its self-describing text form.
std::string hash_secret(std::string_view secret);
bool verify_secret(const std::string& stored_hash, std::string_view secret);
// Spends the time of a verification without a stored hash, so an unknown account answers as slowly.
void burn_verification(std::string_view secret);

// Compares in constant time.
bool equal(std::string_view a, std::string_view b);

}  // namespace zelko::crypto
