// Sequences of the AVX-512 subsets: foundation, BW, DQ, VL, CD and VBMI.
#include <immintrin.h>

#include "base/cpu/self_tests/cpu_operands.h"
#include "base/cpu/self_tests/cpu_sequences.h"

// The unmasked forms of some intrinsics pass GCC's own "undefined" vector (a self-initialised variable in
// its headers) as the unused merge source; -O3 then reports it as used uninitialised. No value of it reaches
// a result (the mask selects every lane), so the warning is silenced around those calls only.
#define PLX_UNDEFINED_MERGE_SOURCE_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#define PLX_UNDEFINED_MERGE_SOURCE_END _Pragma("GCC diagnostic pop")

namespace plx::root::detail::seq {
namespace {
__attribute__((target("avx512f"))) __m512i load512(const void* block) { return _mm512_load_si512(block); }
}  // namespace

__attribute__((target("avx512f"))) void avx512f(std::uint32_t out[16]) {
  __m512i a = load512(kOperandP), b = load512(kOperandQ);
  __mmask16 k = _cvtu32_mask16(0xA5C3u);
  __m512i x = _mm512_maskz_add_epi32(k, a, b);
  __mmask16 k2 = _kshiftri_mask16(k, 1);
  PLX_UNDEFINED_MERGE_SOURCE_BEGIN
  __m512i y = _mm512_alignr_epi64(x, a, 2);
  PLX_UNDEFINED_MERGE_SOURCE_END
  y = _mm512_mask_rol_epi32(y, k2, b, 7);
  __m512i z = _mm512_ternarylogic_epi32(y, a, b, 0x96);
  _mm512_storeu_si512(out, z);
  _mm256_zeroupper();
}

__attribute__((target("avx512bw"))) void avx512bw(std::uint16_t out[32]) {
  __m512i a = load512(kOperandP), b = load512(kOperandQ);
  __mmask64 k = _mm512_kunpackd(_cvtu32_mask32(0x5A5AF00Fu), _cvtu32_mask32(0x0FF0C33Cu));
  __m512i x = _mm512_maskz_alignr_epi8(k, a, b, 7);
  x = _mm512_bslli_epi128(x, 3);
  __m512i y = _mm512_permutex2var_epi16(x, b, a);
  y = _mm512_add_epi8(y, _mm512_set1_epi8(static_cast<char>(kOperandP[5])));
  y = _mm512_mask_add_epi16(y, _cvtu32_mask32(0x33CC55AAu), y, b);
  _mm512_storeu_si512(out, y);
  _mm256_zeroupper();
}

__attribute__((target("avx512dq"))) void avx512dq(std::uint32_t out[16]) {
  __m512i a = load512(kOperandP), b = load512(kOperandQ);
  __m512i x = _mm512_inserti32x8(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(kOperandQ + 32)), 1);
  _mm512_storeu_si512(out, _mm512_mullo_epi64(x, b));
  _mm256_zeroupper();
}

__attribute__((target("avx512f,avx512vl"))) void avx512vl(std::uint32_t out[4]) {
  __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(kOperandP + 16));
  __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(kOperandQ + 16));
  __mmask16 k = _cvtu32_mask16(0x000Bu);
  __m128i x = _mm_maskz_add_epi32(static_cast<__mmask8>(k), a, b);
  __mmask16 k2 = _kshiftri_mask16(k, 1);
  __m128i y = _mm_alignr_epi32(x, a, 2);
  y = _mm_mask_rol_epi32(y, static_cast<__mmask8>(k2), b, 7);
  __m128i z = _mm_ternarylogic_epi32(y, a, b, 0x96);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), z);
}

__attribute__((target("avx512cd"))) void avx512cd(std::uint32_t out[16]) {
  __m512i c = _mm512_conflict_epi32(load512(kOperandR));
  __m512i z = _mm512_add_epi32(c, _mm512_lzcnt_epi32(c));
  _mm512_storeu_si512(out, z);
  _mm256_zeroupper();
}

__attribute__((target("avx512vbmi"))) void avx512vbmi(std::uint32_t out[16]) {
  __m512i a = load512(kOperandP), b = load512(kOperandQ);
  PLX_UNDEFINED_MERGE_SOURCE_BEGIN
  __m512i x = _mm512_permutexvar_epi8(b, a);
  PLX_UNDEFINED_MERGE_SOURCE_END
  __m512i y = _mm512_permutex2var_epi8(x, a, b);
  _mm512_storeu_si512(out, y);
  _mm256_zeroupper();
}

}  // namespace plx::root::detail::seq
