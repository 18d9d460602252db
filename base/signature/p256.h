// The NIST P-256 curve: arithmetic modulo its prime p (NIST fast reduction), points in Jacobian coordinates
// (doubling in the a = -3 form), and the double multiplication u1 G + u2 Q of ECDSA verification.
//
// Field elements are 8 words (256 bits), always reduced below p. The context is built once, on first use,
// and only read afterwards: every function may run on any number of threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/signature/bignum.h"

namespace plx::root::detail {

constexpr std::size_t kP256Words = 9;  // context values: 256 bits and a carry word

using p256_element = std::array<bn_word, 8>;

struct p256_point {  // Jacobian: (X / Z^2, Y / Z^3); Z = 0 is the point at infinity
  p256_element x{}, y{}, z{};
};

struct p256_context {
  bn_word p[kP256Words], b[kP256Words], gx[kP256Words], gy[kP256Words], n[kP256Words];
  p256_point multiples_of_g[4];  // 0, G, 2G, 3G
};
const p256_context& p256();

// Reduces a 16-word product modulo p into 8 words.
void p256_reduce(bn_word* r, const bn_word* product);
p256_element p256_mul(const p256_element& a, const p256_element& b);
p256_element p256_sqr(const p256_element& a);
p256_element p256_add(const p256_element& a, const p256_element& b);
p256_element p256_sub(const p256_element& a, const p256_element& b);

p256_point p256_double(const p256_point& a);
p256_point p256_add(const p256_point& a, const p256_point& b);
// u1 G + u2 Q for 8-word scalars, by 2-bit simultaneous windows over a table of i G + j Q.
p256_point p256_double_mul(const bn_word* u1, const bn_word* u2, const p256_point& q);
// Affine x of a point; false for the point at infinity.
bool p256_affine_x(const p256_point& a, p256_element& x);
// True when (x, y) lies on the curve: y^2 = x^3 - 3x + b (coordinates below p).
bool p256_on_curve(const p256_element& x, const p256_element& y);

}  // namespace plx::root::detail
