// Self-tests of the PadLock engines on the real processor: hashing, AES and the random-number store. Each
// returns true when the engine produced the standard result; a processor without the engine faults.
//
// Reentrant.
#pragma once

namespace plx::root::detail {

// SHA-1 and SHA-256 of the bytes 0 to 127, in the engine's multi-block mode (with the padding block
// supplied here) or in its whole-message mode.
bool padlock_hash_test(bool multi_block);
// SHA-512 of 128 zero bytes in the multi-block mode.
bool padlock_sha512_test();
// ECB with a 128-bit key over 4 blocks, ECB with a 192-bit key over 3 blocks, then CBC decryption with a
// 256-bit key over 4 blocks; software-expanded key schedules.
bool padlock_aes_test();
void padlock_rng_probe();

// The AES key schedules the engine is given: FIPS 197 key expansion ((rounds + 1) * 16 bytes for a key of
// `key_words` 32-bit words) and the equivalent inverse cipher's schedule made from it.
void aes_expand_key(const unsigned char* key, int key_words, unsigned char* schedule);
void aes_inverse_schedule(const unsigned char* schedule, int rounds, unsigned char* inverse);

}  // namespace plx::root::detail
