// SHA-256 with the vector message schedule in AVX with RORX and ANDN from BMI1/BMI2.
#include <immintrin.h>

#include "base/cpu/hash_blocks.h"
#include "base/cpu/sha256/sha256_rounds.h"
#include "base/cpu/target_region.h"

PLX_TARGET_BEGIN("avx,bmi,bmi2")
#include "base/cpu/sha256/sha256_vector.h"

namespace plx::root::detail {

void sha256_block_avx_bmi(std::uint32_t* state, const void* data, std::size_t blocks) {
  sha256_vector_blocks<true>(state, data, blocks);
}

}  // namespace plx::root::detail

PLX_TARGET_END()
