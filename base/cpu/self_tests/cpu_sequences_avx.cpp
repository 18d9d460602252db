// Sequences of the AVX generation: AVX, the bit-manipulation sets, ADX, AVX2 and the SHA extensions.
#include <immintrin.h>

#include "base/cpu/self_tests/cpu_operands.h"
#include "base/cpu/self_tests/cpu_sequences.h"

namespace plx::root::detail::seq {
namespace {
template <int Offset>
__attribute__((target("avx"))) __m128i load128(const std::uint8_t* block) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(block + Offset));
}
template <int Offset>
__attribute__((target("avx"))) __m256i load256(const std::uint8_t* block) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(block + Offset));
}
}  // namespace

__attribute__((target("avx"))) void avx(std::uint8_t out[16]) {
  __m128i r = _mm_xor_si128(load128<0>(kOperandP), load128<0>(kOperandQ));
  r = _mm_add_epi32(r, load128<16>(kOperandP));
  r = _mm_alignr_epi8(r, load128<16>(kOperandQ), 7);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
}

__attribute__((target("bmi"))) std::uint32_t bmi1() {
  volatile std::uint32_t x = 0xF0F0A5A5u, y = 0x3C3C9696u;
  return _bextr_u32(_andn_u32(x, y), 5, 19);
}

__attribute__((target("bmi2"))) std::uint32_t bmi2() {
  volatile std::uint32_t x = 0x89ABCDEFu, y = 0x80F01234u, count = 5;
  std::uint32_t rotated, shifted, hi, lo;
  asm("rorxl $11, %1, %0" : "=r"(rotated) : "r"(x));
  asm("sarxl %2, %1, %0" : "=r"(shifted) : "r"(y), "r"(count));
  asm("mulxl %3, %1, %0" : "=&r"(hi), "=&r"(lo) : "d"(rotated), "r"(shifted));
  return _pext_u32(hi ^ lo, 0x0FF0F0F3u);
}

std::uint64_t adx() {
  volatile std::uint64_t x = 0xFFFFFFFF00000001ull, y = 0x80000000FFFFFFFFull;
  std::uint64_t a = x, b = y, c = y;
  asm("xorl %%eax, %%eax\n\t"
      "adoxq %[c], %[a]\n\t"
      "adcxq %[c], %[b]\n\t"
      "adoxq %[b], %[a]\n\t"
      "adcxq %[a], %[b]"
      : [a] "+r"(a), [b] "+r"(b)
      : [c] "r"(c)
      : "rax", "cc");
  return a ^ (b << 1);
}

__attribute__((target("avx2"))) void avx2(std::uint8_t out[32]) {
  __m256i r = _mm256_permute2x128_si256(load256<0>(kOperandP), load256<0>(kOperandQ), 0x21);
  r = _mm256_shuffle_epi8(r, load256<32>(kOperandQ));
  r = _mm256_xor_si256(r, load256<32>(kOperandP));
  r = _mm256_alignr_epi8(r, load256<0>(kOperandQ), 7);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), r);
  _mm256_zeroupper();
}

__attribute__((target("sha,sse4.1"))) void sha(std::uint64_t out[2]) {
  __m128i a = load128<0>(kOperandP), b = load128<0>(kOperandQ);
  __m128i c = load128<16>(kOperandP), d = load128<16>(kOperandQ);
  __m128i m = _mm_sha1msg2_epu32(_mm_sha1msg1_epu32(a, b), c);
  __m128i e = _mm_sha1nexte_epu32(d, m);
  __m128i r1 = _mm_sha1rnds4_epu32(a, e, 0);
  __m128i s = _mm_sha256rnds2_epu32(c, d, b);
  s = _mm_sha256msg1_epu32(s, a);
  s = _mm_sha256msg2_epu32(s, r1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(r1, s));
}

// The assembler at hand predates the SHA-512 instructions; they are written as their VEX encodings:
// C4 E2 7F CC C1  vsha512msg1  ymm0, xmm1
// C4 E2 7F CD C2  vsha512msg2  ymm0, ymm2
// C4 E2 77 CB C2  vsha512rnds2 ymm0, ymm1, xmm2
void sha512(std::uint8_t out[32]) {
  asm volatile(
      "vmovdqu (%0), %%ymm0\n\t"
      "vmovdqu (%1), %%ymm1\n\t"
      "vmovdqu 32(%0), %%ymm2\n\t"
      ".byte 0xC4, 0xE2, 0x7F, 0xCC, 0xC1\n\t"
      ".byte 0xC4, 0xE2, 0x7F, 0xCD, 0xC2\n\t"
      ".byte 0xC4, 0xE2, 0x77, 0xCB, 0xC2\n\t"
      "vmovdqu %%ymm0, (%2)\n\t"
      "vzeroupper"
      :
      : "r"(kOperandP), "r"(kOperandQ), "r"(out)
      : "xmm0", "xmm1", "xmm2", "memory");
}

}  // namespace plx::root::detail::seq
