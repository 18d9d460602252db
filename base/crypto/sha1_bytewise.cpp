/*
 * Hashes SHA-1 one byte at a time: bytes collect in a 64-byte block and the byte that fills it
 * triggers the compression, so message and padding share one path and the count is 0-63 between
 * calls. Init must come first, and a context that went through final needs it again before another
 * message.
 */
#include "base/crypto/sha1_bytewise.h"

#include <cstring>

#include "base/cpu/sha1/sha1_rounds.h"

namespace plx::root {

namespace {

void put_byte(sha1_bytewise_context* context, std::uint8_t byte) {
  context->block[context->count++] = byte;
  if (context->count < 64) return;
  std::uint32_t w[16];
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* p = context->block + 4 * i;
    w[i] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
  detail::sha1_compress_words(context->state, w);
  context->count = 0;
}

}  // namespace

void sha1_bytewise_init(sha1_bytewise_context* context) {
  std::memcpy(context->state, detail::kSha1InitialState, sizeof(context->state));
  std::memset(context->block, 0, sizeof(context->block));
  context->count = 0;
  context->total_bytes = 0;
}

void sha1_bytewise_update(sha1_bytewise_context* context, const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < length; ++i) put_byte(context, p[i]);
  context->total_bytes += length;
}

void sha1_bytewise_final(sha1_bytewise_context* context, std::uint8_t* out) {
  // put_byte leaves total_bytes alone, so the padding never enters the length.
  const std::uint64_t bits = context->total_bytes * 8;
  // With 60 bytes buffered, the marker and three zeros complete that block, and the zeros run on
  // to position 56 of the next.
  put_byte(context, 0x80);
  while (context->count != 56) put_byte(context, 0);
  // Eight bytes from position 56 fill the block, so the last one triggers the final compression.
  for (int shift = 56; shift >= 0; shift -= 8) put_byte(context, static_cast<std::uint8_t>(bits >> shift));
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(context->state[i] >> (24 - 8 * b));
}

}  // namespace plx::root
