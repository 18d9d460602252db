// The vector SHA-1 transform, compiled once per instruction set by the file that includes it after
// choosing its target (SSE2, SSSE3, AVX, AVX with BMI1/BMI2): the message schedule four words at a time in
// 128-bit registers, message word plus round constant stored to the stack four at a time, the rounds in
// integer registers. Without SSSE3 the message bytes are put in order by 16-bit shifts and word shuffles.
//
// Include only from a variant's .cpp, inside its PLX_TARGET_BEGIN region; reentrant.
#pragma once

#include <immintrin.h>

#include "base/cpu/sha1/sha1_rounds.h"

namespace plx::root::detail {
namespace {

template <int N>
[[gnu::always_inline]] inline __m128i rotl_lanes(__m128i x) {
  return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
}

// Big-endian words of 16 message bytes.
template <bool Pshufb>
[[gnu::always_inline]] inline __m128i sha1_load_words(const std::uint8_t* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (Pshufb) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
  } else {
    const __m128i bytes_swapped = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(bytes_swapped, 0xB1), 0xB1);
  }
}

// W[t..t+3] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) from x0 = W[t-16..t-13] ... x3 = W[t-4..t-1]. The
// last word needs W[t] itself: it is first computed without it and then corrected, since the rotation is
// linear over XOR.
template <bool Pshufb>
[[gnu::always_inline]] inline __m128i sha1_next_words(__m128i x0, __m128i x1, __m128i x2, __m128i x3) {
  __m128i w14;
  if constexpr (Pshufb)
    w14 = _mm_alignr_epi8(x1, x0, 8);
  else
    w14 = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(x0), _mm_castsi128_pd(x1), 1));
  const __m128i t = _mm_xor_si128(_mm_xor_si128(x0, w14), _mm_xor_si128(x2, _mm_srli_si128(x3, 4)));
  return _mm_xor_si128(rotl_lanes<1>(t), rotl_lanes<2>(_mm_slli_si128(t, 12)));
}

// Rounds 4G to 4G+3, with the schedule of group G+4 computed alongside so that the vector work overlaps
// the integer rounds. x[G % 4] holds the words of group G on entry and those of group G+4 after.
template <std::size_t G, bool Pshufb, bool Andn>
[[gnu::always_inline]] inline void sha1_vector_group(std::uint32_t (&v)[5], __m128i (&x)[4], std::uint32_t (&wk)[80]) {
  if constexpr (G < 16) {
    const __m128i next = sha1_next_words<Pshufb>(x[G % 4], x[(G + 1) % 4], x[(G + 2) % 4], x[(G + 3) % 4]);
    x[G % 4] = next;
    _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * (G + 4)),
                    _mm_add_epi32(next, _mm_load_si128(reinterpret_cast<const __m128i*>(kSha1RoundConstants) +
                                                       (G + 4) / 5)));
  }
  sha1_round_wk<4 * G, Andn>(v, wk[4 * G]);
  sha1_round_wk<4 * G + 1, Andn>(v, wk[4 * G + 1]);
  sha1_round_wk<4 * G + 2, Andn>(v, wk[4 * G + 2]);
  sha1_round_wk<4 * G + 3, Andn>(v, wk[4 * G + 3]);
}

// A named function rather than a lambda: GCC honours always_inline here, and the transforms that also
// carry a wider path rely on it.
template <bool Pshufb, bool Andn, std::size_t... G>
[[gnu::always_inline]] inline void sha1_vector_rounds(std::uint32_t (&v)[5], __m128i (&x)[4], std::uint32_t (&wk)[80],
                                                      std::index_sequence<G...>) {
  (sha1_vector_group<G, Pshufb, Andn>(v, x, wk), ...);
}

template <bool Pshufb, bool Andn>
[[gnu::always_inline]] inline void sha1_vector_blocks(std::uint32_t* state, const void* data, std::size_t blocks) {
  const auto* k = reinterpret_cast<const __m128i*>(kSha1RoundConstants);
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t s[5];
  for (int i = 0; i < 5; ++i) s[i] = state[i];
  for (; blocks > 0; --blocks, p += 64) {
    alignas(16) std::uint32_t wk[80];
    __m128i x[4];
    for (int i = 0; i < 4; ++i) {
      x[i] = sha1_load_words<Pshufb>(p + 16 * i);
      _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * i), _mm_add_epi32(x[i], _mm_load_si128(k)));
    }
    std::uint32_t v[5];
    for (int i = 0; i < 5; ++i) v[i] = s[i];
    sha1_vector_rounds<Pshufb, Andn>(v, x, wk, std::make_index_sequence<20>{});
    for (int i = 0; i < 5; ++i) s[i] += v[i];
  }
  for (int i = 0; i < 5; ++i) state[i] = s[i];
}

}  // namespace
}  // namespace plx::root::detail
