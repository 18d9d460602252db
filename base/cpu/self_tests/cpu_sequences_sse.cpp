// Sequences of the SSE generation: MMX to PCLMULQDQ.
#include <immintrin.h>

#include <cstring>

#include "base/cpu/self_tests/cpu_operands.h"
#include "base/cpu/self_tests/cpu_sequences.h"

namespace plx::root::detail::seq {
namespace {
// Each function runs a few instructions of one instruction-set extension on fixed operand bytes
// and hands the result back through `out` or as the return value, with no comparison here. The
// 128-bit operands come through one aligned load whose offset is in bytes, so block plus offset
// must be 16-byte aligned or the load faults.
template <int Offset>
__attribute__((target("sse2"))) __m128i load128(const std::uint8_t* block) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(block + Offset));
}
}  // namespace

__attribute__((target("mmx,sse"))) void mmx(std::uint64_t out[1]) {
  __m64 a, b;
  std::memcpy(&a, kOperandP, 8);
  std::memcpy(&b, kOperandQ, 8);
  __m64 r = _mm_slli_si64(_mm_xor_si64(a, b), 24);
  std::memcpy(out, &r, 8);
  // MMX registers alias the x87 stack, so later floating-point code needs this reset.
  _mm_empty();
}

__attribute__((target("sse2"))) void sse2(std::uint8_t out[16]) {
  // The shift counts bytes: out[0..2] become zero and out[3] is P[0] ^ Q[0].
  __m128i r = _mm_slli_si128(_mm_xor_si128(load128<0>(kOperandP), load128<0>(kOperandQ)), 3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
}

__attribute__((target("ssse3"))) void ssse3(std::uint8_t out[16]) {
  __m128i r = _mm_alignr_epi8(load128<0>(kOperandP), load128<0>(kOperandQ), 4);
  r = _mm_slli_epi32(r, 3);
  // A control byte with its top bit set yields zero; otherwise its low four bits pick the source
  // byte.
  r = _mm_shuffle_epi8(r, load128<16>(kOperandQ));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
}

__attribute__((target("sse4.1"))) void sse41(std::uint64_t out[2]) {
  // Multiplies signed lanes 0 and 2 only, giving two 64-bit products.
  __m128i r = _mm_mul_epi32(load128<16>(kOperandP), load128<32>(kOperandQ));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
}

__attribute__((target("sse4.2"))) std::uint32_t sse42() {
  std::uint32_t crc = _mm_crc32_u32(0xFFFFFFFFu, 0x1EDC6F41u);
  for (int i = 4; i < 8; ++i) crc = _mm_crc32_u8(crc, kOperandP[i]);
  return crc;
}

__attribute__((target("popcnt"))) std::uint64_t popcnt() {
  // volatile forces a run-time load, so the count, 32 here, cannot be folded at compile time.
  volatile std::uint64_t word = 0x5A3C96F00F1E2D4Bull;
  return static_cast<std::uint64_t>(_mm_popcnt_u64(word));
}

__attribute__((target("aes,sse2"))) void aesni(std::uint64_t out[2]) {
  __m128i a = load128<0>(kOperandP), b = load128<0>(kOperandQ);
  __m128i k1 = _mm_aeskeygenassist_si128(a, 0x01);
  __m128i k2 = _mm_aeskeygenassist_si128(b, 0x1B);
  __m128i x = _mm_aesenclast_si128(_mm_aesenc_si128(a, k1), k2);
  __m128i y = _mm_aesdeclast_si128(_mm_aesdec_si128(_mm_aesimc_si128(b), k1), k2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(x, y));
}

__attribute__((target("pclmul,sse2"))) void pclmul(std::uint64_t out[2]) {
  __m128i t = _mm_slli_si128(load128<32>(kOperandP), 3);
  // Selector 0x10 multiplies the low half of t by the high half of the other operand, bytes 56 to
  // 63 of kOperandQ.
  __m128i r = _mm_clmulepi64_si128(t, load128<48>(kOperandQ), 0x10);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r);
}

}  // namespace plx::root::detail::seq
