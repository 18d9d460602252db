// SHA-1 with the SHA extensions: A, B, C, D in one register, E in the top lane of another, four rounds per
// SHA1RNDS4, the schedule by SHA1MSG1/MSG2 and E carried by SHA1NEXTE.
#include <immintrin.h>

#include <utility>

#include "base/cpu/hash_blocks.h"
#include "base/cpu/target_region.h"

PLX_TARGET_BEGIN("sha,ssse3,sse4.1")

namespace plx::root::detail {

namespace {

// Rounds 4G to 4G+3. m[G % 4] holds the words of group G - 4 on entry (from G = 4 on) and group G after;
// e[G % 2] carries E into this group, e[(G + 1) % 2] receives ABCD for the next.
template <std::size_t G>
[[gnu::always_inline]] inline void sha1_ni_group(__m128i& abcd, __m128i (&e)[2], __m128i (&m)[4],
                                                 const std::uint8_t* p, __m128i byte_swap) {
  if constexpr (G < 4) {
    m[G] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * G)), byte_swap);
  } else {
    const __m128i t = _mm_xor_si128(_mm_sha1msg1_epu32(m[G % 4], m[(G + 1) % 4]), m[(G + 2) % 4]);
    m[G % 4] = _mm_sha1msg2_epu32(t, m[(G + 3) % 4]);
  }
  if constexpr (G == 0)
    e[0] = _mm_add_epi32(e[0], m[0]);
  else
    e[G % 2] = _mm_sha1nexte_epu32(e[G % 2], m[G % 4]);
  e[(G + 1) % 2] = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e[G % 2], G / 5);
}

}  // namespace

void sha1_block_shaext(std::uint32_t* state, const void* data, std::size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

  const auto* p = static_cast<const std::uint8_t*>(data);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abcd_saved = abcd, e_saved = e0;
    __m128i e[2] = {e0, e0};
    __m128i m[4];
    [&]<std::size_t... G>(std::index_sequence<G...>) [[gnu::always_inline]] {
      (sha1_ni_group<G>(abcd, e, m, p, byte_swap), ...);
    }(std::make_index_sequence<20>{});
    e0 = _mm_sha1nexte_epu32(e[0], e_saved);
    abcd = _mm_add_epi32(abcd, abcd_saved);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace plx::root::detail

PLX_TARGET_END()
