/*
 * Wraps libsodium for random values, token digests, password hashes and constant-time comparison.
 * init() has to succeed before the rest is used. Random bytes and digests leave as text, and the
 * raw random bytes are wiped once encoded. burn_verification() runs the same check as
 * verify_secret(), against a throwaway hash.
 */
#include "core/crypto.hpp"

#include <sodium.h>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace zelko::crypto {

bool init() { return sodium_init() >= 0; }

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // Two digits a byte, plus the terminating NUL that libsodium writes and pop_back() then drops.
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), raw.data(), raw.size());
  out.pop_back();
  sodium_memzero(raw.data(), raw.size());
  return out;
}

std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // This length counts the NUL: 32 bytes give 43 characters, so 44 here, and the resize below cuts
  // back to 43.
  const std::size_t len = sodium_base64_encoded_len(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string out(len, '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  sodium_memzero(raw.data(), raw.size());
  return out;
}

std::uint32_t random_below(std::uint32_t upper) { return randombytes_uniform(upper); }

std::string token_hash(std::string_view token) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string hash_secret(std::string_view secret) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("argon2id : mémoire insuffisante");
  return out;
}

bool verify_secret(const std::string& stored_hash, std::string_view secret) {
  if (stored_hash.empty()) return false;
  return crypto_pwhash_str_verify(stored_hash.c_str(), secret.data(), secret.size()) == 0;
}

void burn_verification(std::string_view secret) {
  static std::once_flag once;
  static std::string dummy;
  // Hashing is slow, so the dummy is made once; call_once makes concurrent first callers wait
  // until it is ready.
  std::call_once(once, [] { dummy = hash_secret(random_hex(16)); });
  (void)verify_secret(dummy, secret);
}

bool equal(std::string_view a, std::string_view b) {
  // sodium_memcmp takes a single length for both sides, so unequal sizes must be settled first.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zelko::crypto
