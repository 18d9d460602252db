// The SHA-256 round for processors with BMI1/BMI2, written out in instructions: the compiler's version of
// the same round spends three or four register copies on the two-operand forms, this one two, and the rounds
// are bound by the number of instructions rather than their latency. RORX leaves its source intact, ANDN
// gives ~e & g without a copy; the choice is (e & f) + (~e & g) (disjoint terms), the majority
// b ^ ((a ^ b) & (b ^ c)) with b ^ c carried from the previous round's a ^ b.
//
// Instantiate only in a variant compiled for BMI1 and BMI2 (the header itself may be included anywhere);
// reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root::detail {
namespace {

// Round I with the sum of message word and round constant in memory at `wk`; the working variables sit in
// `s` rotated by I. `bc` carries b ^ c in and this round's a ^ b out.
template <std::size_t I>
[[gnu::always_inline]] inline void sha256_round_bmi(std::uint32_t (&s)[8], const std::uint32_t& wk, std::uint32_t& bc) {
  constexpr std::size_t a = (8 - I % 8) % 8, b = (a + 1) % 8, d = (a + 3) % 8, e = (a + 4) % 8, f = (a + 5) % 8,
                        g = (a + 6) % 8, h = (a + 7) % 8;
  std::uint32_t sigma, rotated, ab;
  asm("addl %[wk], %[h]\n\t"
      "andnl %[g], %[e], %[ab]\n\t"  // ~e & g
      "rorxl $6, %[e], %[sigma]\n\t"
      "rorxl $11, %[e], %[rotated]\n\t"
      "addl %[ab], %[h]\n\t"
      "xorl %[rotated], %[sigma]\n\t"
      "movl %[f], %[ab]\n\t"
      "rorxl $25, %[e], %[rotated]\n\t"
      "andl %[e], %[ab]\n\t"  // e & f
      "xorl %[rotated], %[sigma]\n\t"  // Σ1(e)
      "addl %[ab], %[h]\n\t"
      "rorxl $2, %[a], %[rotated]\n\t"
      "addl %[sigma], %[h]\n\t"  // h + Σ1 + Ch + wk
      "rorxl $13, %[a], %[ab]\n\t"
      "addl %[h], %[d]\n\t"
      "xorl %[ab], %[rotated]\n\t"
      "rorxl $22, %[a], %[ab]\n\t"
      "xorl %[ab], %[rotated]\n\t"  // Σ0(a)
      "movl %[a], %[ab]\n\t"
      "xorl %[b], %[ab]\n\t"  // a ^ b
      "andl %[ab], %[bc]\n\t"
      "addl %[rotated], %[h]\n\t"
      "xorl %[b], %[bc]\n\t"  // majority
      "addl %[bc], %[h]"
      : [h] "+r"(s[h]), [d] "+r"(s[d]), [bc] "+r"(bc), [sigma] "=&r"(sigma), [rotated] "=&r"(rotated),
        [ab] "=&r"(ab)
      : [a] "r"(s[a]), [b] "r"(s[b]), [e] "r"(s[e]), [f] "r"(s[f]), [g] "r"(s[g]), [wk] "m"(wk)
      : "cc");
  bc = ab;
}

}  // namespace
}  // namespace plx::root::detail
