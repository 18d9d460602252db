// SHA-256 with the SHA extensions: the state as the register pairs ABEF and CDGH that SHA256RNDS2 works
// on, four rounds per two round instructions, the schedule by SHA256MSG1/MSG2.
#include <immintrin.h>

#include <utility>

#include "base/cpu/hash_blocks.h"
#include "base/cpu/sha256/sha256_rounds.h"
#include "base/cpu/target_region.h"

PLX_TARGET_BEGIN("sha,ssse3,sse4.1")

namespace plx::root::detail {

namespace {

// Rounds 4G to 4G+3. m[G % 4] holds the words of group G - 4 on entry (from G = 4 on) and group G after.
template <std::size_t G>
[[gnu::always_inline]] inline void sha256_ni_group(__m128i& abef, __m128i& cdgh, __m128i (&m)[4],
                                                   const std::uint8_t* p, __m128i byte_swap) {
  if constexpr (G < 4) {
    m[G] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * G)), byte_swap);
  } else {
    const __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(m[G % 4], m[(G + 1) % 4]),
                                    _mm_alignr_epi8(m[(G + 3) % 4], m[(G + 2) % 4], 4));
    m[G % 4] = _mm_sha256msg2_epu32(t, m[(G + 3) % 4]);
  }
  __m128i wk = _mm_add_epi32(m[G % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants) + G));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  wk = _mm_shuffle_epi32(wk, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

}  // namespace

void sha256_block_shaext(std::uint32_t* state, const void* data, std::size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  const auto* p = static_cast<const std::uint8_t*>(data);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abef_saved = abef, cdgh_saved = cdgh;
    __m128i m[4];
    [&]<std::size_t... G>(std::index_sequence<G...>) [[gnu::always_inline]] {
      (sha256_ni_group<G>(abef, cdgh, m, p, byte_swap), ...);
    }(std::make_index_sequence<16>{});
    abef = _mm_add_epi32(abef, abef_saved);
    cdgh = _mm_add_epi32(cdgh, cdgh_saved);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

}  // namespace plx::root::detail

PLX_TARGET_END()
