// Word-array basics: loading, add and subtract, shifts, schoolbook products and long division.
#include "base/signature/bignum.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/signature/word_ops.h"

namespace plx::root::detail {

bool load_be(bn_word* out, std::size_t capacity, const std::uint8_t* bytes, std::size_t length) {
  if (length > 4 * capacity) return false;
  std::fill(out, out + capacity, 0u);
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t position = length - 1 - i;  // byte position from the least significant end
    out[position / 4] |= static_cast<bn_word>(bytes[i]) << (8 * (position % 4));
  }
  return true;
}

void store_be(std::uint8_t* bytes, std::size_t length, const bn_word* a, std::size_t n) {
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t position = length - 1 - i;
    bytes[i] = position / 4 < n ? static_cast<std::uint8_t>(a[position / 4] >> (8 * (position % 4))) : 0;
  }
}

bn_word bn_add(bn_word* r, const bn_word* a, const bn_word* b, std::size_t n) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    carry += static_cast<std::uint64_t>(a[i]) + b[i];
    r[i] = static_cast<bn_word>(carry);
    carry >>= 32;
  }
  return static_cast<bn_word>(carry);
}

bn_word bn_sub(bn_word* r, const bn_word* a, const bn_word* b, std::size_t n) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t d = static_cast<std::uint64_t>(a[i]) - b[i] - borrow;
    r[i] = static_cast<bn_word>(d);
    borrow = (d >> 32) & 1;
  }
  return static_cast<bn_word>(borrow);
}

bn_word bn_inc(bn_word* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (++r[i] != 0) return 0;
  }
  return 1;
}

bn_word bn_dec(bn_word* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (r[i]-- != 0) return 0;
  }
  return 1;
}

int bn_cmp(const bn_word* a, const bn_word* b, std::size_t n) {
  for (std::size_t i = n; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

bool bn_is_zero(const bn_word* a, std::size_t n) { return bn_words(a, n) == 0; }

std::size_t bn_words(const bn_word* a, std::size_t n) {
  while (n > 0 && a[n - 1] == 0) --n;
  return n;
}

std::size_t bn_bit_length(const bn_word* a, std::size_t n) {
  const std::size_t words = bn_words(a, n);
  return words == 0 ? 0 : 32 * (words - 1) + std::bit_width(a[words - 1]);
}

bool bn_bit(const bn_word* a, std::size_t bit) { return (a[bit / 32] >> (bit % 32)) & 1; }

void bn_shl(bn_word* r, const bn_word* a, std::size_t n, std::size_t bits) {
  const std::size_t words = bits / 32;
  const unsigned shift = bits % 32;
  for (std::size_t i = n; i-- > 0;) {
    bn_word value = 0;
    if (i >= words) {
      value = a[i - words] << shift;
      if (shift != 0 && i > words) value |= a[i - words - 1] >> (32 - shift);
    }
    r[i] = value;
  }
}

void bn_shr(bn_word* r, const bn_word* a, std::size_t n, std::size_t bits) {
  const std::size_t words = bits / 32;
  const unsigned shift = bits % 32;
  for (std::size_t i = 0; i < n; ++i) {
    bn_word value = 0;
    if (i + words < n) {
      value = a[i + words] >> shift;
      if (shift != 0 && i + words + 1 < n) value |= a[i + words + 1] << (32 - shift);
    }
    r[i] = value;
  }
}

void bn_mul(bn_word* r, const bn_word* a, const bn_word* b, std::size_t n) {
  std::fill(r, r + 2 * n, 0u);
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] == 0) continue;
    r[i + n] = b[i] == 1 ? bn_add(r + i, r + i, a, n) : words_mul_add(r + i, b[i], a, n);
  }
}

void bn_sqr(bn_word* r, const bn_word* a, std::size_t n) {
  std::fill(r, r + 2 * n, 0u);
  // The products a[i] * a[j] with i < j once, doubled, then the squares on the diagonal.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (a[i] != 0) r[i + n] = words_mul_add(r + 2 * i + 1, a[i], a + i + 1, n - i - 1);
  }
  bn_shl(r, r, 2 * n, 1);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t square = static_cast<std::uint64_t>(a[i]) * a[i];
    carry += static_cast<std::uint64_t>(r[2 * i]) + static_cast<bn_word>(square);
    r[2 * i] = static_cast<bn_word>(carry);
    carry >>= 32;
    carry += static_cast<std::uint64_t>(r[2 * i + 1]) + (square >> 32);
    r[2 * i + 1] = static_cast<bn_word>(carry);
    carry >>= 32;
  }
}

bool bn_div(bn_word* q, bn_word* rem, const bn_word* a, std::size_t an, const bn_word* d, std::size_t dn) {
  constexpr std::size_t kMaxDividend = 2 * kBnWords + 1;
  const std::size_t dw = bn_words(d, dn);
  if (dw == 0 || an > kMaxDividend || dn > kBnWords) return false;
  // Normalise so that the divisor's top word has its top bit set.
  const unsigned shift = 32 - std::bit_width(d[dw - 1]);
  bn_word divisor[kBnWords];
  bn_word u[kMaxDividend + 1];
  bn_shl(divisor, d, dw, shift);
  std::copy(a, a + an, u);
  std::fill(u + an, u + std::max(an, dw) + 1, 0u);
  bn_shl(u, u, an + 1, shift);
  bn_word quotient[kMaxDividend];
  std::fill(quotient, quotient + an, 0u);
  if (an >= dw) {
    const std::uint64_t top = static_cast<std::uint64_t>(divisor[dw - 1]) + 1;
    for (std::size_t j = an - dw + 1; j-- > 0;) {
      bn_word* part = u + j;  // dw + 1 words
      std::uint64_t digit = ((static_cast<std::uint64_t>(part[dw]) << 32) | part[dw - 1]) / top;
      if (digit == 1) {
        part[dw] -= bn_sub(part, part, divisor, dw);
      } else if (digit != 0) {
        part[dw] -= words_mul_sub(part, static_cast<bn_word>(digit), divisor, dw);
      }
      // The estimate is low by a few units at most.
      while (part[dw] != 0 || bn_cmp(part, divisor, dw) >= 0) {
        part[dw] -= bn_sub(part, part, divisor, dw);
        ++digit;
      }
      quotient[j] = static_cast<bn_word>(digit);
    }
  }
  if (q != nullptr) std::copy(quotient, quotient + an, q);
  if (rem != nullptr) {
    bn_shr(u, u, dw + 1, shift);
    std::fill(rem, rem + dn, 0u);
    std::copy(u, u + dw, rem);
  }
  return true;
}

}  // namespace plx::root::detail
