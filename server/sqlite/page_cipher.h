/* The page cipher's ChaCha20 and Poly1305, through libsodium's vectorised code: the same stream and the
   same tags as the amalgamation's portable C, so files written by either open with the other. */
#ifndef ZELKO_PAGE_CIPHER_H
#define ZELKO_PAGE_CIPHER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* XORs the ChaCha20 (96-bit nonce) stream from block `counter` into `data`. The 32-bit block counter
   wraps to 0 past 2^32 - 1 with the nonce unchanged, as the portable code does. */
void zelko_page_chacha20_xor(void* data, size_t n, const uint8_t key[32], const uint8_t nonce[12], uint32_t counter);
void zelko_page_poly1305(const uint8_t* msg, size_t n, const uint8_t key[32], uint8_t tag[16]);
/* 0 when the tags are equal, in constant time. */
int zelko_page_tagcmp(const uint8_t a[16], const uint8_t b[16]);

#ifdef __cplusplus
}
#endif

#endif
