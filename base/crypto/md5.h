// MD5 (RFC 1321) as a resumable context over OpenSSL's block transform. Older root-layer style: plain
// functions over a context that belongs to one thread at a time; they report nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root {

struct md5_context {
  std::uint32_t state[4];   // A, B, C, D
  std::uint32_t bits_low;   // message length in bits; the buffered count is (bits_low >> 3) mod 64
  std::uint32_t bits_high;
  std::uint8_t buffer[64];
};

void md5_init(md5_context* context);
void md5_update(md5_context* context, const void* data, std::size_t length);
// Pads, writes the 16-byte digest and clears the bit count (not the state): init again before reuse.
// Does nothing without a context or `out`.
void md5_final(md5_context* context, std::uint8_t* out);
// Without `out` only the update runs.
void md5_compute(const void* data, std::size_t length, std::uint8_t* out);

}  // namespace plx::root
