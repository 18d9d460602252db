// Montgomery multiplication and the product of two powers g^a * y^b mod m.
#include <algorithm>

#include "base/root/root_state.h"
#include "base/signature/bignum.h"
#include "base/signature/word_ops.h"

namespace plx::root::detail {

bool mont_setup(mont_context& context, const bn_word* m, std::size_t n) {
  const std::size_t words = bn_words(m, n);
  if (words == 0 || (m[0] & 1) == 0) return false;
  context.n = words;
  std::fill(context.m, context.m + kBnWords, 0u);
  std::copy(m, m + words, context.m);
  // Newton's iteration doubles the correct low bits of the inverse each step: 1, 2, 4, ... 32 (x = m[0] is
  // already right modulo 8).
  bn_word inverse = m[0];
  for (int i = 0; i < 4; ++i) inverse *= 2 - m[0] * inverse;
  context.k = 0u - inverse;
  // R^2 = 2^(64 n) reduced by division.
  bn_word square[2 * kBnWords + 1] = {};
  square[2 * words] = 1;
  std::fill(context.rr, context.rr + kBnWords, 0u);
  bn_div(nullptr, context.rr, square, 2 * words + 1, context.m, words);
  return true;
}

void mont_reduce(bn_word* r, bn_word* t, const mont_context& context) {
  const std::size_t n = context.n;
  t[2 * n] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    bn_word carry = words_mul_add(t + i, t[i] * context.k, context.m, n);
    for (std::size_t j = i + n; carry != 0 && j <= 2 * n; ++j) {
      const bn_word sum = t[j] + carry;
      carry = sum < carry;
      t[j] = sum;
    }
  }
  bn_word* high = t + n;  // n + 1 words, below 2m
  if (high[n] != 0 || bn_cmp(high, context.m, n) >= 0) bn_sub(high, high, context.m, n);
  std::copy(high, high + n, r);
}

bool bn_mont_mul(bn_word* r, std::size_t r_length, const bn_word* a, const bn_word* b,
                 const mont_context& context) {
  const std::size_t n = context.n;
  if (r_length < n) return false;
  if (n > 1 && words_mont_mul(r, a, b, context.m, &context.k, n) == 1) {
    std::fill(r + n, r + r_length, 0u);
    return true;
  }
  bn_word product[2 * kBnWords + 1];
  if (a == b) {
    bn_sqr(product, a, n);
  } else {
    bn_mul(product, a, b, n);
  }
  mont_reduce(r, product, context);
  std::fill(r + n, r + r_length, 0u);
  return true;
}

namespace {

// Window width by exponent length.
unsigned window_bits(std::size_t bits) {
  if (bits >= 672) return 6;
  if (bits >= 240) return 5;
  if (bits >= 80) return 4;
  if (bits >= 24) return 3;
  return 1;
}

// A sliding window over one exponent: it opens at a set bit and ends at the lowest set bit within the width.
struct window {
  const bn_word* exponent;
  std::size_t bits;
  unsigned width;
  unsigned value = 0;    // bits of the open window, 0 when none is open
  std::size_t end = 0;   // the bit where the open window ends

  void open_at(std::size_t bit) {
    if (value != 0 || bit >= bits || !bn_bit(exponent, bit)) return;
    std::size_t low = bit >= width - 1 ? bit - (width - 1) : 0;
    while (!bn_bit(exponent, low)) ++low;
    value = 0;
    for (std::size_t i = bit + 1; i-- > low;) value = (value << 1) | (bn_bit(exponent, i) ? 1u : 0u);
    end = low;
  }
};

}  // namespace

bool mod_exp2(bn_word* r, const bn_word* g, const bn_word* a, const bn_word* y, const bn_word* b, const bn_word* m,
              std::size_t n) {
  if (n == 0 || (m[0] & 1) == 0 || AllocationHooks.allocate == nullptr || AllocationHooks.free == nullptr) {
    return false;
  }
  const std::size_t a_bits = bn_bit_length(a, n), b_bits = bn_bit_length(b, n);
  if (a_bits == 0 && b_bits == 0) {
    std::fill(r, r + n, 0u);
    r[0] = bn_words(m, n) == 1 && m[0] == 1 ? 0 : 1;
    return true;
  }
  mont_context context;
  if (!mont_setup(context, m, n)) return false;
  const std::size_t words = context.n;

  window wa{a, a_bits, window_bits(a_bits)}, wb{b, b_bits, window_bits(b_bits)};
  const std::size_t entries_a = std::size_t{1} << (wa.width - 1), entries_b = std::size_t{1} << (wb.width - 1);
  auto* table = static_cast<bn_word*>(AllocationHooks.allocate((entries_a + entries_b + 2) * kBnWords *
                                                               sizeof(bn_word)));
  if (table == nullptr) return false;
  bn_word* powers_a = table;                                  // g^1, g^3, g^5, ... in Montgomery form
  bn_word* powers_b = table + entries_a * kBnWords;           // y^1, y^3, ...
  bn_word* square = table + (entries_a + entries_b) * kBnWords;
  bn_word* result = square + kBnWords;

  auto fill = [&](bn_word* powers, const bn_word* base, std::size_t entries) {
    bn_word reduced[kBnWords] = {};
    bn_div(nullptr, reduced, base, n, context.m, words);
    bn_mont_mul(powers, kBnWords, reduced, context.rr, context);
    bn_mont_mul(square, kBnWords, powers, powers, context);
    for (std::size_t i = 1; i < entries; ++i) {
      bn_mont_mul(powers + i * kBnWords, kBnWords, powers + (i - 1) * kBnWords, square, context);
    }
  };
  fill(powers_a, g, entries_a);
  fill(powers_b, y, entries_b);

  bool is_one = true;
  for (std::size_t bit = std::max(a_bits, b_bits); bit-- > 0;) {
    if (!is_one) bn_mont_mul(result, kBnWords, result, result, context);
    wa.open_at(bit);
    wb.open_at(bit);
    for (window* w : {&wa, &wb}) {
      if (w->value == 0 || w->end != bit) continue;
      const bn_word* entry = (w == &wa ? powers_a : powers_b) + (w->value >> 1) * kBnWords;
      if (is_one) {
        std::copy(entry, entry + kBnWords, result);
        is_one = false;
      } else {
        bn_mont_mul(result, kBnWords, result, entry, context);
      }
      w->value = 0;
    }
  }
  // Out of Montgomery form: multiply by 1.
  bn_word one[kBnWords] = {1};
  bn_mont_mul(result, kBnWords, result, one, context);
  std::fill(r, r + n, 0u);
  std::copy(result, result + std::min(words, n), r);
  AllocationHooks.free(table);
  return true;
}

}  // namespace plx::root::detail
