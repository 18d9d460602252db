// Modular add, subtract, multiply, inverse and the plain exponentiation.
#include "base/signature/bignum.h"

#include <algorithm>

#include "base/signature/word_ops.h"

namespace plx::root::detail {

void mod_add(bn_word* r, const bn_word* a, const bn_word* b, const bn_word* m, std::size_t n) {
  const bn_word carry = bn_add(r, a, b, n);
  if (carry != 0 || bn_cmp(r, m, n) >= 0) bn_sub(r, r, m, n);
}

void mod_sub(bn_word* r, const bn_word* a, const bn_word* b, const bn_word* m, std::size_t n) {
  if (bn_sub(r, a, b, n) != 0) bn_add(r, r, m, n);
}

void mod_mul(bn_word* r, const bn_word* a, const bn_word* b, const bn_word* m, std::size_t n, reduce_fn reduce) {
  bn_word product[2 * kBnWords];
  if (a == b) {
    bn_sqr(product, a, n);
  } else {
    bn_mul(product, a, b, n);
  }
  if (reduce != nullptr) {
    reduce(r, product);
  } else {
    bn_div(nullptr, r, product, 2 * n, m, n);
  }
}

bool mod_inv(bn_word* r, const bn_word* a, const bn_word* m, std::size_t n) {
  // Remainders A, B and the magnitudes X, Y of their coefficients: A = -+X*a, B = +-Y*a (mod m), the signs
  // alternating with each step. Lengths are kept trimmed, so late steps work on short numbers.
  constexpr std::size_t kWide = kBnWords + 2;
  bn_word A[kWide] = {}, B[kWide] = {}, X[kWide] = {}, Y[kWide] = {}, T[kWide], Q[kWide], R[kWide];
  const std::size_t mw = bn_words(m, n);
  if (mw == 0) return false;
  std::copy(m, m + mw, A);
  bn_div(nullptr, B, a, n, m, mw);
  Y[0] = 1;
  std::size_t aw = mw, bw = bn_words(B, mw), yw = 1;
  bool positive = true;  // sign of Y's coefficient
  while (bw != 0) {
    bn_div(Q, R, A, aw, B, bw);
    const std::size_t qw = bn_words(Q, aw);
    // T = X + Q * Y; it never exceeds m.
    std::fill(T, T + mw + 2, 0u);
    std::copy(X, X + mw, T);
    for (std::size_t i = 0; i < qw; ++i) {
      if (Q[i] == 0) continue;
      bn_word carry = words_mul_add(T + i, Q[i], Y, yw);
      for (std::size_t j = i + yw; carry != 0 && j < mw + 2; ++j) {
        const bn_word sum = T[j] + carry;
        carry = sum < carry;
        T[j] = sum;
      }
    }
    std::copy(Y, Y + mw, X);
    std::copy(T, T + mw, Y);
    yw = std::max<std::size_t>(bn_words(Y, mw), 1);
    std::copy(B, B + bw, A);
    std::fill(A + bw, A + aw, 0u);
    aw = bw;
    std::copy(R, R + bw, B);
    bw = bn_words(B, bw);
    positive = !positive;
  }
  // A is the gcd; its coefficient is X, with the sign before the last flip.
  if (aw != 1 || A[0] != 1) return false;
  std::fill(r, r + n, 0u);
  if (!positive) {
    std::copy(X, X + mw, r);
  } else {
    bn_sub(r, m, X, mw);
  }
  return true;
}

void mod_exp(bn_word* r, const bn_word* base, const bn_word* exponent, const bn_word* m, std::size_t n) {
  bn_word power[4][kBnWords] = {};
  bn_div(nullptr, power[1], base, n, m, n);
  mod_mul(power[2], power[1], power[1], m, n);
  mod_mul(power[3], power[2], power[1], m, n);
  bn_word result[kBnWords] = {1};
  bn_div(nullptr, result, result, n, m, n);  // 1 mod m: 0 for m = 1
  const std::size_t top = bn_words(exponent, n);
  for (std::size_t w = top; w-- > 0;) {
    int digit = 15;
    if (w + 1 == top) {
      while (digit > 0 && ((exponent[w] >> (2 * digit)) & 3) == 0) --digit;
    }
    for (; digit >= 0; --digit) {
      mod_mul(result, result, result, m, n);
      mod_mul(result, result, result, m, n);
      const unsigned bits = (exponent[w] >> (2 * digit)) & 3;
      if (bits != 0) mod_mul(result, result, power[bits], m, n);
    }
  }
  std::copy(result, result + n, r);
}

}  // namespace plx::root::detail
