#include "page_cipher.h"

#include <sodium.h>

#include <pthread.h>
#include <stdlib.h>

static pthread_once_t sodium_ready = PTHREAD_ONCE_INIT;

/* Picks the CPU's fastest implementations; without it libsodium runs its reference code. */
static void start_sodium(void) {
  if (sodium_init() < 0) abort();
}

void zelko_page_chacha20_xor(void* data, size_t n, const uint8_t key[32], const uint8_t nonce[12], uint32_t counter) {
  unsigned char* bytes = data;
  pthread_once(&sodium_ready, start_sodium);
  /* libsodium refuses a stream that runs past block 2^32 - 1 (it aborts): the part beyond goes on
     from block 0. The counter is random per page, so this happens, rarely. */
  const uint64_t blocks_left = (UINT64_C(1) << 32) - counter;
  if ((uint64_t)n > blocks_left * 64) {
    const size_t first = (size_t)(blocks_left * 64);
    crypto_stream_chacha20_ietf_xor_ic(bytes, bytes, first, nonce, counter, key);
    bytes += first;
    n -= first;
    counter = 0;
  }
  crypto_stream_chacha20_ietf_xor_ic(bytes, bytes, n, nonce, counter, key);
}

void zelko_page_poly1305(const uint8_t* msg, size_t n, const uint8_t key[32], uint8_t tag[16]) {
  pthread_once(&sodium_ready, start_sodium);
  crypto_onetimeauth_poly1305(tag, msg, n, key);
}

int zelko_page_tagcmp(const uint8_t a[16], const uint8_t b[16]) { return sodium_memcmp(a, b, 16) == 0 ? 0 : 1; }
