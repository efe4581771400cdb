/* Pasted into the amalgamation after its ChaCha20/Poly1305 code: the cipher's calls go to libsodium. */
#include "page_cipher.h"
SQLITE_PRIVATE void chacha20_xor(void* data, size_t n, const uint8_t key[32], const uint8_t nonce[12], uint32_t counter)
{
  zelko_page_chacha20_xor(data, n, key, nonce, counter);
}
SQLITE_PRIVATE void poly1305(const uint8_t* msg, size_t n, const uint8_t key[32], uint8_t tag[16])
{
  zelko_page_poly1305(msg, n, key, tag);
}
SQLITE_PRIVATE int poly1305_tagcmp(const uint8_t tag1[16], const uint8_t tag2[16])
{
  return zelko_page_tagcmp(tag1, tag2);
}
