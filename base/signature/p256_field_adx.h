// The Montgomery product modulo the P-256 prime with the BMI2 and ADX instructions: mulx leaves the flags
// alone, so adcx and adox run the low and high halves of each row as two independent carry chains. Same
// contract as p256_field::mul; only for processors that have both extensions (adx_available).
//
// Inline; the processor check runs once, under the static initialisation guard. Any number of threads may
// use it at once.
#pragma once

#include "base/cpu/cpuid.h"
#include "base/signature/p256_field.h"

namespace plx::root::detail::p256_field {

inline bool adx_available() {
  static const bool available = [] {
    // Leaf 7's EBX: bit 8 BMI2, bit 19 ADX (asked directly: not every compiler's builtin knows ADX).
    if (!cpuid_available() || cpuid(0).eax < 7) return false;
    const std::uint32_t features = cpuid(7, 0).ebx;
    return (features & (1u << 8)) != 0 && (features & (1u << 19)) != 0;
  }();
  return available;
}

constexpr limb kZero = 0;  // a memory operand, which keeps the register count within what -O0 can give

// One row of the interleaved product and reduction over the accumulator X0..X4 (below 2p, X5 free): X += b[i] a,
// then with m = X0, X += m p and the accumulator moves down a limb (to X1..X5; X0 ends free). m p adds m 2^96
// and m p3 2^192 above the low limb, which it clears exactly. Clearing X5 clears CF and OF for the two chains.
// With a below p, a[3] <= p3 keeps the high half of b[i] a[3] at most 2^64 - 2^32, so X4 cannot wrap and
// nothing carries into X5 before the reduction.
#define PLX_P256_ADX_ROW(OFFSET, X0, X1, X2, X3, X4, X5) \
  "movq " #OFFSET "(%[b]), %%rdx\n\t"                    \
  "xorl %k[" #X5 "], %k[" #X5 "]\n\t"                    \
  "mulxq 0(%[a]), %[lo], %[hi]\n\t"                      \
  "adcxq %[lo], %[" #X0 "]\n\t"                          \
  "adoxq %[hi], %[" #X1 "]\n\t"                          \
  "mulxq 8(%[a]), %[lo], %[hi]\n\t"                      \
  "adcxq %[lo], %[" #X1 "]\n\t"                          \
  "adoxq %[hi], %[" #X2 "]\n\t"                          \
  "mulxq 16(%[a]), %[lo], %[hi]\n\t"                     \
  "adcxq %[lo], %[" #X2 "]\n\t"                          \
  "adoxq %[hi], %[" #X3 "]\n\t"                          \
  "mulxq 24(%[a]), %[lo], %[hi]\n\t"                     \
  "adcxq %[lo], %[" #X3 "]\n\t"                          \
  "adoxq %[hi], %[" #X4 "]\n\t"                          \
  "adcxq %[zero], %[" #X4 "]\n\t"                        \
  "movq %[" #X0 "], %%rdx\n\t"                           \
  "movq %[" #X0 "], %[lo]\n\t"                           \
  "shlq $32, %[lo]\n\t"                                  \
  "shrq $32, %[" #X0 "]\n\t"                             \
  "addq %[lo], %[" #X1 "]\n\t"                           \
  "adcq %[" #X0 "], %[" #X2 "]\n\t"                      \
  "mulxq %[p3], %[lo], %[" #X0 "]\n\t"                   \
  "adcq %[lo], %[" #X3 "]\n\t"                           \
  "adcq %[" #X0 "], %[" #X4 "]\n\t"                      \
  "adcq $0, %[" #X5 "]\n\t"

PLX_P256_INLINE felem mul_adx(const felem& a, const felem& b) {
  limb r0, r1, r2, r3, r4, r5, lo, hi;
  asm("xorl %k[r0], %k[r0]\n\t"
      "xorl %k[r1], %k[r1]\n\t"
      "xorl %k[r2], %k[r2]\n\t"
      "xorl %k[r3], %k[r3]\n\t"
      "xorl %k[r4], %k[r4]\n\t"
      PLX_P256_ADX_ROW(0, r0, r1, r2, r3, r4, r5)
      PLX_P256_ADX_ROW(8, r1, r2, r3, r4, r5, r0)
      PLX_P256_ADX_ROW(16, r2, r3, r4, r5, r0, r1)
      PLX_P256_ADX_ROW(24, r3, r4, r5, r0, r1, r2)
      : [r0] "=&r"(r0), [r1] "=&r"(r1), [r2] "=&r"(r2), [r3] "=&r"(r3), [r4] "=&r"(r4), [r5] "=&r"(r5),
        [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [a] "r"(a.data()), [b] "r"(b.data()), [p3] "m"(kP[3]), [zero] "m"(kZero), "m"(a), "m"(b)
      : "rdx", "cc");
  const limb t[4] = {r4, r5, r0, r1};
  return reduce_once(t, r2, kP);  // below 2p: r2 is the top bit
}

#undef PLX_P256_ADX_ROW

}  // namespace plx::root::detail::p256_field
