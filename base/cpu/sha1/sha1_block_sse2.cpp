// SHA-1 with the vector message schedule in SSE2, the message bytes swapped by shifts and word shuffles.
#include <immintrin.h>

#include "base/cpu/hash_blocks.h"
#include "base/cpu/sha1/sha1_rounds.h"
#include "base/cpu/target_region.h"

PLX_TARGET_BEGIN("sse2")
#include "base/cpu/sha1/sha1_vector.h"

namespace plx::root::detail {

void sha1_block_sse2(std::uint32_t* state, const void* data, std::size_t blocks) {
  sha1_vector_blocks<false, false>(state, data, blocks);
}

}  // namespace plx::root::detail

PLX_TARGET_END()
