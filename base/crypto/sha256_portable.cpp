/*
 * Computes SHA-256 a byte at a time, deriving the position in the block from the message length
 * instead of keeping a count. Update stores a byte and then advances the length; final pads with a
 * position of its own, so the length stays that of the message.
 */
#include "base/crypto/sha256_portable.h"

#include <cstring>

#include "base/cpu/sha256/sha256_rounds.h"

namespace plx::root {

namespace {

// 536 bits are 67 bytes, so 3 are in the block. The high half is not needed: 2^32 bits are a whole
// number of blocks.
unsigned buffered_bytes(const portable_sha256_context* context) { return (context->bits_low >> 3) & 63; }

// Appends one byte at block position `at`; processes the block when it completes.
void put_byte(portable_sha256_context* context, unsigned at, std::uint8_t byte) {
  std::uint32_t& word = context->words[at >> 2];
  // Four shifts push out whatever the word held before, so the words need no clearing between
  // blocks.
  word = (word << 8) | byte;
  if (at == 63) {
    std::uint32_t w[16];
    std::memcpy(w, context->words, sizeof(w));
    detail::sha256_compress_words(context->state, w);
  }
}

}  // namespace

void portable_sha256_init(portable_sha256_context* context) {
  std::memcpy(context->state, detail::kSha256InitialState, sizeof(context->state));
  std::memset(context->words, 0, sizeof(context->words));
  context->bits_low = 0;
  context->bits_high = 0;
}

void portable_sha256_update(portable_sha256_context* context, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < length; ++i) {
    put_byte(context, buffered_bytes(context), bytes[i]);
    context->bits_low += 8;
    // A sum below 8 means the low half wrapped: 0xFFFFFFF8 + 8 gives 0 and carries one.
    if (context->bits_low < 8) ++context->bits_high;
  }
}

void portable_sha256_final(portable_sha256_context* context, std::uint8_t* out) {
  const std::uint32_t low = context->bits_low, high = context->bits_high;
  unsigned at = buffered_bytes(context);
  put_byte(context, at, 0x80);
  at = (at + 1) & 63;
  while (at != 56) {
    put_byte(context, at, 0);
    at = (at + 1) & 63;
  }
  for (int shift = 24; shift >= 0; shift -= 8) put_byte(context, at++, static_cast<std::uint8_t>(high >> shift));
  for (int shift = 24; shift >= 0; shift -= 8) put_byte(context, at++, static_cast<std::uint8_t>(low >> shift));
  for (int i = 0; i < 8; ++i) detail::store_be32(out + 4 * i, context->state[i]);
  portable_sha256_init(context);
}

}  // namespace plx::root
