// SHA-256 (FIPS 180-4) as a resumable context over the processor's block transform, chosen at init, and
// the PadLock engine where the processor has one. Older root-layer style: plain functions over a context
// that belongs to one thread at a time; they report nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cpu/hash_blocks.h"

namespace plx::root {

struct hash_engine_context;

struct sha256_context {
  std::uint32_t state[8];
  std::uint8_t buffer[256];  // the first 64 bytes hold the partial block
  std::uint32_t bits_low;    // message length in bits
  std::uint32_t bits_high;
  std::uint32_t buffered;    // bytes in the buffer, 0-64
  hash_engine_context* engine;
  detail::block_transform block;  // null once finished: the context needs init again
};

void sha256_init(sha256_context* context);
void sha256_update(sha256_context* context, const void* data, std::size_t length);
// Pads and processes the last block; the digest is then the state words big-endian (sha256_digest).
void sha256_final(sha256_context* context);
void sha256_digest(const sha256_context* context, std::uint8_t out[32]);
// Releases the engine and clears the block transform: the context takes no more data until init.
void sha256_finish(sha256_context* context);
// `out` (32 bytes) is zeroed first; without it only the hashing runs.
void sha256_compute(const void* data, std::size_t length, std::uint8_t* out);

}  // namespace plx::root
