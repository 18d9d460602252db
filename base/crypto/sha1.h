// SHA-1 (FIPS 180-4) as a resumable context over the processor's block transform, chosen at init, and the
// PadLock engine where the processor has one. Older root-layer style: plain functions over a context that
// belongs to one thread at a time; they report nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/cpu/hash_blocks.h"

namespace plx::root {

struct hash_engine_context;

struct sha1_context {
  std::uint32_t state[5];
  std::uint8_t buffer[64];
  std::uint32_t bits_low;  // message length in bits
  std::uint32_t bits_high;
  std::uint32_t buffered;  // bytes in the buffer, 0-64
  hash_engine_context* engine;
  detail::block_transform block;  // null once finished: the context needs init again
};

// sha1_final flags.
constexpr std::uint32_t kSha1FinishWithoutOutput = 1;  // pad and process even when `out` is null
constexpr std::uint32_t kSha1Reinitialize = 2;         // start a new message in the same context
constexpr std::uint32_t kSha1Wipe = 8;                 // on release: wipe the engine window and the context

void sha1_init(sha1_context* context);
// Ignores a missing context or data and a context whose buffered count is impossible.
void sha1_update(sha1_context* context, const void* data, std::size_t length);
// Writes 20 bytes to `out`. With kSha1FinishWithoutOutput or kSha1Reinitialize the context stays usable
// (re-initialised with the latter); with neither the engine is released and the transform cleared.
void sha1_final(sha1_context* context, std::uint8_t* out, std::uint32_t flags);
// `out` (20 bytes) is zeroed first.
void sha1_compute(const void* data, std::size_t length, std::uint8_t* out);

}  // namespace plx::root
