// The SSSE3-generation SHA-256 transform, compiled once per instruction set by the file that includes it
// after choosing its target (SSSE3, AVX, AVX with BMI1/BMI2): the message schedule four words at a time in
// 128-bit registers, the message bytes ordered with PSHUFB, message word plus round constant stored to the
// stack four at a time, the rounds in integer registers.
//
// Include only from a variant's .cpp, inside its PLX_TARGET_BEGIN region; reentrant.
#pragma once

#include <immintrin.h>

#include "base/cpu/sha256/sha256_rounds.h"
#include "base/cpu/sha256/sha256_rounds_bmi.h"

namespace plx::root::detail {
namespace {

template <int N>
[[gnu::always_inline]] inline __m128i rotr_lanes(__m128i x) {
  return _mm_or_si128(_mm_srli_epi32(x, N), _mm_slli_epi32(x, 32 - N));
}

[[gnu::always_inline]] inline __m128i sha256_sigma0(__m128i x) {
  return _mm_xor_si128(_mm_xor_si128(rotr_lanes<7>(x), rotr_lanes<18>(x)), _mm_srli_epi32(x, 3));
}

[[gnu::always_inline]] inline __m128i sha256_sigma1(__m128i x) {
  return _mm_xor_si128(_mm_xor_si128(rotr_lanes<17>(x), rotr_lanes<19>(x)), _mm_srli_epi32(x, 10));
}

// W[t..t+3] from x0 = W[t-16..t-13] ... x3 = W[t-4..t-1]. The small sigma of W[t-2], W[t-1] gives the first
// two words; the last two need the first two, so their sigma is applied in a second step.
[[gnu::always_inline]] inline __m128i sha256_next_words(__m128i x0, __m128i x1, __m128i x2, __m128i x3) {
  __m128i t = _mm_add_epi32(_mm_add_epi32(x0, sha256_sigma0(_mm_alignr_epi8(x1, x0, 4))),
                            _mm_alignr_epi8(x3, x2, 4));
  t = _mm_add_epi32(t, _mm_srli_si128(sha256_sigma1(x3), 8));
  return _mm_add_epi32(t, _mm_slli_si128(sha256_sigma1(t), 8));
}

// Round I: the BMI variant's hand-scheduled round with ANDN and RORX, else the portable one.
template <std::size_t I, bool Andn>
[[gnu::always_inline]] inline void sha256_vector_round(std::uint32_t (&v)[8], const std::uint32_t& wk,
                                                       std::uint32_t& bc) {
  if constexpr (Andn) {
    sha256_round_bmi<I>(v, wk, bc);
  } else {
    sha256_round_wk<I>(v, wk, bc);
  }
}

// Rounds 4G to 4G+3, with the schedule of group G+4 computed alongside so that the vector work overlaps
// the integer rounds. x[G % 4] holds the words of group G on entry and those of group G+4 after.
template <std::size_t G, bool Andn>
[[gnu::always_inline]] inline void sha256_vector_group(std::uint32_t (&v)[8], __m128i (&x)[4],
                                                       std::uint32_t (&wk)[64], std::uint32_t& bc) {
  if constexpr (G < 12) {
    const __m128i next = sha256_next_words(x[G % 4], x[(G + 1) % 4], x[(G + 2) % 4], x[(G + 3) % 4]);
    x[G % 4] = next;
    _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * (G + 4)),
                    _mm_add_epi32(next, _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants) + G + 4)));
  }
  sha256_vector_round<4 * G, Andn>(v, wk[4 * G], bc);
  sha256_vector_round<4 * G + 1, Andn>(v, wk[4 * G + 1], bc);
  sha256_vector_round<4 * G + 2, Andn>(v, wk[4 * G + 2], bc);
  sha256_vector_round<4 * G + 3, Andn>(v, wk[4 * G + 3], bc);
}

// A named function rather than a lambda: GCC does not always honour always_inline on the lambda, and an
// outlined call spills the state to memory.
template <bool Andn, std::size_t... G>
[[gnu::always_inline]] inline void sha256_vector_rounds(std::uint32_t (&v)[8], __m128i (&x)[4], std::uint32_t (&wk)[64],
                                                        std::uint32_t& bc, std::index_sequence<G...>) {
  (sha256_vector_group<G, Andn>(v, x, wk, bc), ...);
}

template <bool Andn>
[[gnu::always_inline]] inline void sha256_vector_blocks(std::uint32_t* state, const void* data, std::size_t blocks) {
  const __m128i byte_swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  const auto* k = reinterpret_cast<const __m128i*>(kSha256RoundConstants);
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t s[8];
  for (int i = 0; i < 8; ++i) s[i] = state[i];
  for (; blocks > 0; --blocks, p += 64) {
    alignas(16) std::uint32_t wk[64];
    __m128i x[4];
    for (int i = 0; i < 4; ++i) {
      x[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), byte_swap);
      _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * i), _mm_add_epi32(x[i], _mm_load_si128(k + i)));
    }
    std::uint32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = s[i];
    std::uint32_t bc = v[1] ^ v[2];
    sha256_vector_rounds<Andn>(v, x, wk, bc, std::make_index_sequence<16>{});
    for (int i = 0; i < 8; ++i) s[i] += v[i];
  }
  for (int i = 0; i < 8; ++i) state[i] = s[i];
}

}  // namespace
}  // namespace plx::root::detail
