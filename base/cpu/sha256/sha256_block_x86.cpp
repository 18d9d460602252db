// SHA-256 in the base instruction set: byte-swapped message words, the schedule in integer registers.
#include "base/cpu/hash_blocks.h"
#include "base/cpu/sha256/sha256_rounds.h"

namespace plx::root::detail {

void sha256_block_x86(std::uint32_t* state, const void* data, std::size_t blocks) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (; blocks > 0; --blocks, p += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
    sha256_compress_words(state, w);
  }
}

}  // namespace plx::root::detail
