#include "base/crypto/md5.h"

#include <cstring>

#include "base/cpu/hash_blocks.h"

namespace plx::root {

void md5_init(md5_context* context) {
  static constexpr std::uint32_t kInitial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::memcpy(context->state, kInitial, sizeof(kInitial));
  context->bits_low = context->bits_high = 0;
  std::memset(context->buffer, 0, sizeof(context->buffer));
}

void md5_update(md5_context* context, const void* data, std::size_t length) {
  if (!context || !data || length == 0) return;
  const std::size_t buffered = (context->bits_low >> 3) & 63;
  const std::uint32_t low = context->bits_low + static_cast<std::uint32_t>(length << 3);
  if (low < context->bits_low) ++context->bits_high;
  context->bits_low = low;
  context->bits_high += static_cast<std::uint32_t>(std::uint64_t{length} >> 29);

  const auto* p = static_cast<const std::uint8_t*>(data);
  if (buffered + length < 64) {
    std::memcpy(context->buffer + buffered, p, length);
    return;
  }
  if (buffered != 0) {
    const std::size_t fill = 64 - buffered;
    std::memcpy(context->buffer + buffered, p, fill);
    detail::md5_block(context->state, context->buffer, 1);
    p += fill;
    length -= fill;
  }
  if (const std::size_t blocks = length / 64; blocks != 0) {
    detail::md5_block(context->state, p, blocks);
    p += blocks * 64;
    length -= blocks * 64;
  }
  std::memcpy(context->buffer, p, length);
}

void md5_final(md5_context* context, std::uint8_t* out) {
  if (!context || !out) return;
  static constexpr std::uint8_t kPadding[64] = {0x80};
  std::uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<std::uint8_t>(context->bits_low >> (8 * i));
    length[4 + i] = static_cast<std::uint8_t>(context->bits_high >> (8 * i));
  }
  const std::size_t buffered = (context->bits_low >> 3) & 63;
  md5_update(context, kPadding, buffered < 56 ? 56 - buffered : 120 - buffered);
  md5_update(context, length, sizeof(length));
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(context->state[i / 4] >> (8 * (i % 4)));
  context->bits_low = context->bits_high = 0;
}

void md5_compute(const void* data, std::size_t length, std::uint8_t* out) {
  md5_context context;
  md5_init(&context);
  md5_update(&context, data, length);
  md5_final(&context, out);
}

}  // namespace plx::root
