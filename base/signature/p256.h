// The NIST P-256 curve: arithmetic modulo its prime p, points in Jacobian coordinates, and the double
// multiplication u1 G + u2 Q of ECDSA verification with the check of its x against r.
//
// Field elements here are 8 words (256 bits) of plain values, always reduced below p; the work underneath is
// done in Montgomery form (p256_field.h). The context and the table of multiples of G are built once, on first
// use, and only read afterwards: every function may run on any number of threads at once.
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
  p256_point g;  // the generator, Z = 1
};
const p256_context& p256();

p256_element p256_mul(const p256_element& a, const p256_element& b);
p256_element p256_sqr(const p256_element& a);
p256_element p256_add(const p256_element& a, const p256_element& b);
p256_element p256_sub(const p256_element& a, const p256_element& b);

// How field products are computed: portable C++, or BMI2 and ADX instructions on processors that have them.
enum class p256_arithmetic { portable, bmi2_adx };
bool p256_has_arithmetic(p256_arithmetic arithmetic);

// u1 G + u2 Q for 8-word scalars: interleaved width-5 NAF for Q and width-8 NAF over a built-once table of
// affine odd multiples of G, sharing the doublings. The fastest arithmetic the processor has, or the one
// given (which it must have: p256_has_arithmetic).
p256_point p256_double_mul(const bn_word* u1, const bn_word* u2, const p256_point& q);
p256_point p256_double_mul(const bn_word* u1, const bn_word* u2, const p256_point& q, p256_arithmetic arithmetic);
// Affine x of a point; false for the point at infinity.
bool p256_affine_x(const p256_point& a, p256_element& x);
// True when the affine x of a, reduced modulo n, equals r (8 words, below n); false for the point at infinity.
// Compares X with r Z^2 (and with (r + n) Z^2 when r + n < p) instead of inverting Z.
bool p256_x_mod_n_equals(const p256_point& a, const bn_word* r);
// True when (x, y) lies on the curve: y^2 = x^3 - 3x + b (coordinates below p).
bool p256_on_curve(const p256_element& x, const p256_element& y);

}  // namespace plx::root::detail
