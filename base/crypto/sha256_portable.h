// The portable SHA-256 core: no processor dispatch and no engine, one byte at a time into a schedule of
// big-endian words. It serves the random generator, which hashes a few dozen bytes per draw.
//
// A context belongs to one thread at a time; the functions keep no other state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root {

struct portable_sha256_context {
  std::uint32_t state[8];
  std::uint32_t words[16];  // the block being collected, as big-endian words
  std::uint32_t bits_low;   // message length in bits, low half
  std::uint32_t bits_high;
};

void portable_sha256_init(portable_sha256_context* context);
void portable_sha256_update(portable_sha256_context* context, const void* data, std::size_t length);
// Pads, writes the 32-byte digest and initialises the context again.
void portable_sha256_final(portable_sha256_context* context, std::uint8_t* out);

}  // namespace plx::root
