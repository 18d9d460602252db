// Thin wrappers around the PadLock engines of VIA and Zhaoxin processors: AES in ECB and CBC mode, SHA-1,
// SHA-256 and SHA-512 hashing, the Montgomery multiplier and the random-number store. The buffers, control
// word and parameter block have the engine's own layouts and alignments (16 bytes); nothing is checked here.
//
// Each wrapper executes one engine instruction and raises the invalid-instruction fault on a processor
// without the engine. Reentrant: the AES wrappers make the engine reload key and control word on every call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root::detail {

void padlock_aes_ecb(const void* key_schedule, const void* control_word, const void* input, void* output,
                     std::size_t blocks);
void padlock_aes_cbc(const void* key_schedule, const void* control_word, const void* input, void* output,
                     std::size_t blocks, void* iv);
// Whole-message mode: the engine pads and leaves the final state in `state`.
void padlock_sha1_message(const void* input, void* state, std::size_t bytes);
void padlock_sha256_message(const void* input, void* state, std::size_t bytes);
// Multi-block mode: continues from `state` over whole 64-byte (SHA-512: 128-byte) blocks, no padding.
void padlock_sha1_blocks(const void* input, void* state, std::size_t blocks);
void padlock_sha256_blocks(const void* input, void* state, std::size_t blocks);
void padlock_sha512_blocks(const void* input, void* state, std::size_t blocks);
void padlock_montmul(std::uint32_t bits, std::uint32_t zero, void* parameters);
// Stores one value with quality factor 1; the number of bytes stored (low five bits of the status).
std::uint32_t padlock_rng_store(void* output);

}  // namespace plx::root::detail
