// The row operations run on 64-bit MMX lanes (PMULUDQ for each 32x32-bit product, PADDQ/PSUBQ to
// accumulate, a 32-bit shift for the carry), eight words per pass while eight remain. The Montgomery product
// of an even word count runs in 64-bit limbs by columns; an odd count by rows of 32-bit words.
#include "base/signature/word_ops.h"

#include <mmintrin.h>
#include <emmintrin.h>

#include <bit>
#include <cstring>

namespace plx::root::detail {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

// One word of a row: t = r + w*a + carry (never overflows 64 bits); r = low half, carry = high half.
__attribute__((target("mmx,sse2"), always_inline)) inline void mul_add_step(u32* r, __m64 w, const u32* a,
                                                                            __m64& carry) {
  __m64 t = _mm_add_si64(_mm_cvtsi32_si64(static_cast<int>(*r)), carry);
  t = _mm_add_si64(t, _mm_mul_su32(w, _mm_cvtsi32_si64(static_cast<int>(*a))));
  *r = static_cast<u32>(_mm_cvtsi64_si32(t));
  carry = _mm_srli_si64(t, 32);
}

// t = r - w*a - borrow modulo 2^64; r = low half; the new borrow is minus the high half modulo 2^32.
__attribute__((target("mmx,sse2"), always_inline)) inline void mul_sub_step(u32* r, __m64 w, const u32* a,
                                                                            __m64& borrow) {
  __m64 t = _mm_sub_si64(_mm_cvtsi32_si64(static_cast<int>(*r)), borrow);
  t = _mm_sub_si64(t, _mm_mul_su32(w, _mm_cvtsi32_si64(static_cast<int>(*a))));
  *r = static_cast<u32>(_mm_cvtsi64_si32(t));
  borrow = _mm_cvtsi32_si64(static_cast<int>(0u - static_cast<u32>(_mm_cvtsi64_si32(_mm_srli_si64(t, 32)))));
}

template <typename Step>
__attribute__((target("mmx,sse2"), always_inline)) inline u32 row(u32* r, u32 w, const u32* a, std::size_t n,
                                                                  Step step) {
  const __m64 wide = _mm_cvtsi32_si64(static_cast<int>(w));
  __m64 carry = _mm_setzero_si64();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    step(r + i, wide, a + i, carry);
    step(r + i + 1, wide, a + i + 1, carry);
    step(r + i + 2, wide, a + i + 2, carry);
    step(r + i + 3, wide, a + i + 3, carry);
    step(r + i + 4, wide, a + i + 4, carry);
    step(r + i + 5, wide, a + i + 5, carry);
    step(r + i + 6, wide, a + i + 6, carry);
    step(r + i + 7, wide, a + i + 7, carry);
  }
  for (; i < n; ++i) step(r + i, wide, a + i, carry);
  const u32 result = static_cast<u32>(_mm_cvtsi64_si32(carry));
  _mm_empty();
  return result;
}

// t (s limbs and a top limb of 0 or 1, below 2m) minus m when it is not below m.
template <typename L, typename W>
void reduce_once(L* t, const L* m, std::size_t s) {
  constexpr int kBits = sizeof(L) * 8;
  bool subtract = t[s] != 0;
  if (!subtract) {
    subtract = true;  // equal counts as not below
    for (std::size_t j = s; j-- > 0;) {
      if (t[j] != m[j]) {
        subtract = t[j] > m[j];
        break;
      }
    }
  }
  if (!subtract) return;
  L borrow = 0;
  for (std::size_t j = 0; j < s; ++j) {
    const W d = static_cast<W>(t[j]) - m[j] - borrow;
    t[j] = static_cast<L>(d);
    borrow = static_cast<L>(d >> kBits) & 1;
  }
}

// Montgomery product over limbs of type L (twice as wide: W), operand scanning with the reduction folded
// into the same pass: t = (t + a*b[i] + m*q) / 2^bits(L) with q chosen to clear the low limb. t stays below
// 2m, so its top limb is at most 1 and one subtraction of m ends it.
template <typename L, typename W>
void montgomery(L* out, const L* a, const L* b, const L* m, L k, std::size_t s) {
  constexpr int kBits = sizeof(L) * 8;
  L t[2 * kMontMulMaxWords + 2] = {};
  for (std::size_t i = 0; i < s; ++i) {
    const L bi = b[i];
    W u = static_cast<W>(a[0]) * bi + t[0];
    const L q = static_cast<L>(u) * k;
    W v = static_cast<W>(m[0]) * q + static_cast<L>(u);
    L c1 = static_cast<L>(u >> kBits), c2 = static_cast<L>(v >> kBits);
    for (std::size_t j = 1; j < s; ++j) {
      u = static_cast<W>(a[j]) * bi + t[j] + c1;
      c1 = static_cast<L>(u >> kBits);
      v = static_cast<W>(m[j]) * q + static_cast<L>(u) + c2;
      c2 = static_cast<L>(v >> kBits);
      t[j - 1] = static_cast<L>(v);
    }
    u = static_cast<W>(t[s]) + c1 + c2;
    t[s - 1] = static_cast<L>(u);
    t[s] = static_cast<L>(u >> kBits);
  }
  reduce_once<L, W>(t, m, s);
  std::memcpy(out, t, s * sizeof(L));
}

// The same product by columns (product scanning): each column sums a[j] b[i-j] and q[j] m[i-j] into a
// three-limb accumulator, so the products of a column are independent of each other; q[i] is chosen to
// clear the column's low limb.
// A square (a == b) sums each pair a[j] a[i-j], j < i - j, once and doubles it.
void montgomery_columns(u64* out, const u64* a, const u64* b, const u64* m, u64 k, std::size_t s, bool square) {
  u64 q[kMontMulMaxWords / 2], t[kMontMulMaxWords / 2 + 1];
  u128 acc = 0;
  u64 top = 0;
  auto add = [&](u64 x, u64 y) {
    const u128 p = static_cast<u128>(x) * y;
    acc += p;
    top += acc < p;
  };
  auto shift = [&]() {
    acc = (acc >> 64) | (static_cast<u128>(top) << 64);
    top = 0;
  };
  // Column i of a * b over j in [low, high].
  auto products = [&](std::size_t i, std::size_t low, std::size_t high) {
    if (!square) {
      for (std::size_t j = low; j <= high; ++j) add(a[j], b[i - j]);
      return;
    }
    u128 pairs = 0;
    u64 pairs_top = 0;
    for (std::size_t j = low; j < i - j && j <= high; ++j) {
      const u128 p = static_cast<u128>(a[j]) * a[i - j];
      pairs += p;
      pairs_top += pairs < p;
    }
    pairs_top = (pairs_top << 1) | static_cast<u64>(pairs >> 127);
    pairs <<= 1;
    acc += pairs;
    top += pairs_top + (acc < pairs);
    if (i % 2 == 0) add(a[i / 2], a[i / 2]);
  };
  for (std::size_t i = 0; i < s; ++i) {
    products(i, 0, i);
    for (std::size_t j = 0; j < i; ++j) add(q[j], m[i - j]);
    q[i] = static_cast<u64>(acc) * k;
    add(q[i], m[0]);
    shift();
  }
  for (std::size_t i = s; i < 2 * s; ++i) {
    products(i, i - s + 1, s - 1);
    for (std::size_t j = i - s + 1; j < s; ++j) add(q[j], m[i - j]);
    t[i - s] = static_cast<u64>(acc);
    shift();
  }
  t[s] = static_cast<u64>(acc);
  reduce_once<u64, u128>(t, m, s);
  std::memcpy(out, t, s * sizeof(u64));
}

}  // namespace

u32 words_mul_add(u32* r, u32 w, const u32* a, std::size_t n) { return row(r, w, a, n, mul_add_step); }

u32 words_mul_sub(u32* r, u32 w, const u32* a, std::size_t n) { return row(r, w, a, n, mul_sub_step); }

int words_mont_mul(u32* r, const u32* a, const u32* b, const u32* m, const u32* k, std::size_t n) {
  if (n < 4 || n > kMontMulMaxWords) return 0;
  if (n % 2 != 0) {
    montgomery<u32, u64>(r, a, b, m, *k, n);
    return 1;
  }
  // An even count of words is the same number in 64-bit limbs, and 2^(-32n) = 2^(-64(n/2)): the wider
  // limbs halve the number of products. k is lifted to the inverse modulo 2^64 by one Newton step.
  static_assert(std::endian::native == std::endian::little);
  const std::size_t s = n / 2;
  u64 a64[kMontMulMaxWords / 2], b64[kMontMulMaxWords / 2], m64[kMontMulMaxWords / 2];
  std::memcpy(a64, a, n * sizeof(u32));
  std::memcpy(b64, b, n * sizeof(u32));
  std::memcpy(m64, m, n * sizeof(u32));
  u64 inverse = static_cast<u32>(0u - *k);  // m[0]^-1 modulo 2^32
  inverse *= 2 - m64[0] * inverse;            // modulo 2^64
  u64 r64[kMontMulMaxWords / 2];
  montgomery_columns(r64, a64, b64, m64, 0 - inverse, s, a == b);
  std::memcpy(r, r64, n * sizeof(u32));
  return 1;
}

}  // namespace plx::root::detail
