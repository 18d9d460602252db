// The buffering that the SHA-1 and SHA-256 contexts share: the 64-bit bit count, the partial block, whole
// blocks offered to the hash engine first and otherwise handed straight from the caller's data to the
// block transform, and the FIPS 180-4 padding with a big-endian length.
//
// Used by the context implementations only; a context belongs to one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/crypto/hash_engine.h"

namespace plx::root::detail {

template <class Context>
void buffered_update(Context* context, const void* data, std::size_t length) {
  const std::uint64_t bits =
      ((std::uint64_t{context->bits_high} << 32) | context->bits_low) + std::uint64_t{length} * 8;
  context->bits_low = static_cast<std::uint32_t>(bits);
  context->bits_high = static_cast<std::uint32_t>(bits >> 32);
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    if (context->buffered != 0 || length < 64) {
      const std::size_t n = std::min<std::size_t>(length, 64 - context->buffered);
      std::memcpy(context->buffer + context->buffered, p, n);
      context->buffered += static_cast<std::uint32_t>(n);
      p += n;
      length -= n;
      if (context->buffered == 64) {
        context->block(context->state, context->buffer, 1);
        context->buffered = 0;
      }
      continue;
    }
    const std::size_t blocks = length / 64;
    const std::size_t consumed = hash_engine_process(context->engine, context->state, p, blocks);
    if (consumed != 0) {
      p += consumed;
      length -= consumed;
      continue;
    }
    context->block(context->state, p, blocks);
    p += blocks * 64;
    length -= blocks * 64;
  }
}

template <class Context>
void buffered_final(Context* context) {
  std::uint8_t* buffer = context->buffer;
  std::uint32_t at = context->buffered;
  buffer[at++] = 0x80;
  if (at > 56) {
    std::memset(buffer + at, 0, 64 - at);
    context->block(context->state, buffer, 1);
    at = 0;
  }
  std::memset(buffer + at, 0, 56 - at);
  for (int i = 0; i < 4; ++i) {
    buffer[56 + i] = static_cast<std::uint8_t>(context->bits_high >> (24 - 8 * i));
    buffer[60 + i] = static_cast<std::uint8_t>(context->bits_low >> (24 - 8 * i));
  }
  context->block(context->state, buffer, 1);
  context->buffered = 0;
}

// The state words big-endian.
template <class Context>
void state_digest(const Context* context, std::uint8_t* out) {
  constexpr std::size_t words = sizeof(context->state) / sizeof(context->state[0]);
  for (std::size_t i = 0; i < words; ++i)
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(context->state[i] >> (24 - 8 * b));
}

}  // namespace plx::root::detail
