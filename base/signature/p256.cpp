// P-256 field and point arithmetic.
#include "base/signature/p256.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace plx::root::detail {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr p256_element kP = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 1, 0xFFFFFFFF};
constexpr p256_element kB = {0x27D2604B, 0x3BCE3C3E, 0xCC53B0F6, 0x651D06B0,
                             0x769886BC, 0xB3EBBD55, 0xAA3A93E7, 0x5AC635D8};
constexpr p256_element kGx = {0xD898C296, 0xF4A13945, 0x2DEB33A0, 0x77037D81,
                              0x63A440F2, 0xF8BCE6E5, 0xE12C4247, 0x6B17D1F2};
constexpr p256_element kGy = {0x37BF51F5, 0xCBB64068, 0x6B315ECE, 0x2BCE3357,
                              0x7C0F9E16, 0x8EE7EB4A, 0xFE1A7F9B, 0x4FE342E2};
constexpr p256_element kN = {0xFC632551, 0xF3B9CAC2, 0xA7179E84, 0xBCE6FAAD,
                             0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF};

bool is_zero(const p256_element& a) {
  bn_word any = 0;
  for (bn_word w : a) any |= w;
  return any == 0;
}

p256_point affine(const p256_element& x, const p256_element& y) { return {x, y, {1}}; }

void copy9(bn_word* out, const p256_element& a) {
  std::copy(a.begin(), a.end(), out);
  out[8] = 0;
}

// The 512-bit product, computed in 64-bit limbs.
void multiply(bn_word* product, const p256_element& a, const p256_element& b) {
  static_assert(std::endian::native == std::endian::little);
  u64 x[4], y[4], r[8] = {};
  std::memcpy(x, a.data(), 32);
  std::memcpy(y, b.data(), 32);
  for (int i = 0; i < 4; ++i) {
    u64 carry = 0;
    for (int j = 0; j < 4; ++j) {
      const u128 t = static_cast<u128>(x[i]) * y[j] + r[i + j] + carry;
      r[i + j] = static_cast<u64>(t);
      carry = static_cast<u64>(t >> 64);
    }
    r[i + 4] = carry;
  }
  std::memcpy(product, r, 64);
}

}  // namespace

void p256_reduce(bn_word* r, const bn_word* c) {
  // The sum s1 + 2 s2 + 2 s3 + s4 + s5 - s6 - s7 - s8 - s9 of the 256-bit terms formed from the product's
  // words, column by column.
  const std::int64_t c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5], c6 = c[6], c7 = c[7],
                     c8 = c[8], c9 = c[9], c10 = c[10], c11 = c[11], c12 = c[12], c13 = c[13], c14 = c[14],
                     c15 = c[15];
  const std::int64_t column[8] = {
      c0 + c8 + c9 - c11 - c12 - c13 - c14,
      c1 + c9 + c10 - c12 - c13 - c14 - c15,
      c2 + c10 + c11 - c13 - c14 - c15,
      c3 + 2 * c11 + 2 * c12 + c13 - c15 - c8 - c9,
      c4 + 2 * c12 + 2 * c13 + c14 - c9 - c10,
      c5 + 2 * c13 + 2 * c14 + c15 - c10 - c11,
      c6 + 3 * c14 + 2 * c15 + c13 - c8 - c9,
      c7 + 3 * c15 + c8 - c10 - c11 - c12 - c13,
  };
  bn_word value[9];
  std::int64_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    carry += column[i];
    value[i] = static_cast<bn_word>(carry);
    carry >>= 32;  // arithmetic: the carry may be negative
  }
  value[8] = static_cast<bn_word>(carry);  // a small signed multiple of 2^256
  bn_word p9[9];
  copy9(p9, kP);
  while (static_cast<std::int32_t>(value[8]) < 0) bn_add(value, value, p9, 9);
  while (value[8] != 0 || bn_cmp(value, p9, 8) >= 0) bn_sub(value, value, p9, 9);
  std::copy(value, value + 8, r);
}

p256_element p256_mul(const p256_element& a, const p256_element& b) {
  bn_word product[16];
  multiply(product, a, b);
  p256_element r;
  p256_reduce(r.data(), product);
  return r;
}

p256_element p256_sqr(const p256_element& a) { return p256_mul(a, a); }

p256_element p256_add(const p256_element& a, const p256_element& b) {
  p256_element r;
  const bn_word carry = bn_add(r.data(), a.data(), b.data(), 8);
  if (carry != 0 || bn_cmp(r.data(), kP.data(), 8) >= 0) bn_sub(r.data(), r.data(), kP.data(), 8);
  return r;
}

p256_element p256_sub(const p256_element& a, const p256_element& b) {
  p256_element r;
  if (bn_sub(r.data(), a.data(), b.data(), 8) != 0) bn_add(r.data(), r.data(), kP.data(), 8);
  return r;
}

p256_point p256_double(const p256_point& a) {
  if (is_zero(a.z) || is_zero(a.y)) return {};
  const p256_element delta = p256_sqr(a.z);
  const p256_element gamma = p256_sqr(a.y);
  const p256_element beta = p256_mul(a.x, gamma);
  const p256_element m = p256_mul(p256_sub(a.x, delta), p256_add(a.x, delta));
  const p256_element alpha = p256_add(p256_add(m, m), m);  // 3 (X - Z^2)(X + Z^2)
  const p256_element beta2 = p256_add(beta, beta);
  const p256_element beta4 = p256_add(beta2, beta2);
  p256_point r;
  r.x = p256_sub(p256_sqr(alpha), p256_add(beta4, beta4));
  r.z = p256_sub(p256_sub(p256_sqr(p256_add(a.y, a.z)), gamma), delta);
  const p256_element gamma_squared = p256_sqr(gamma);
  const p256_element twice = p256_add(gamma_squared, gamma_squared);
  const p256_element four_times = p256_add(twice, twice);
  r.y = p256_sub(p256_mul(alpha, p256_sub(beta4, r.x)), p256_add(four_times, four_times));
  return r;
}

p256_point p256_add(const p256_point& a, const p256_point& b) {
  if (is_zero(a.z)) return b;
  if (is_zero(b.z)) return a;
  const p256_element z1z1 = p256_sqr(a.z);
  const p256_element z2z2 = p256_sqr(b.z);
  const p256_element u1 = p256_mul(a.x, z2z2);
  const p256_element u2 = p256_mul(b.x, z1z1);
  const p256_element s1 = p256_mul(p256_mul(a.y, b.z), z2z2);
  const p256_element s2 = p256_mul(p256_mul(b.y, a.z), z1z1);
  const p256_element h = p256_sub(u2, u1);
  const p256_element sd = p256_sub(s2, s1);
  if (is_zero(h)) return is_zero(sd) ? p256_double(a) : p256_point{};
  const p256_element h2 = p256_add(h, h);
  const p256_element i = p256_sqr(h2);
  const p256_element j = p256_mul(h, i);
  const p256_element rr = p256_add(sd, sd);
  const p256_element v = p256_mul(u1, i);
  p256_point r;
  r.x = p256_sub(p256_sub(p256_sqr(rr), j), p256_add(v, v));
  const p256_element s1j = p256_mul(s1, j);
  r.y = p256_sub(p256_mul(rr, p256_sub(v, r.x)), p256_add(s1j, s1j));
  r.z = p256_mul(p256_sub(p256_sub(p256_sqr(p256_add(a.z, b.z)), z1z1), z2z2), h);
  return r;
}

const p256_context& p256() {
  static const p256_context context = [] {
    p256_context c{};
    copy9(c.p, kP);
    copy9(c.b, kB);
    copy9(c.gx, kGx);
    copy9(c.gy, kGy);
    copy9(c.n, kN);
    const p256_point g = affine(kGx, kGy);
    c.multiples_of_g[1] = g;
    c.multiples_of_g[2] = p256_double(g);
    c.multiples_of_g[3] = p256_add(c.multiples_of_g[2], g);
    return c;
  }();
  return context;
}

p256_point p256_double_mul(const bn_word* u1, const bn_word* u2, const p256_point& q) {
  const p256_context& context = p256();
  p256_point table[16];  // table[4i + j] = i G + j Q
  table[1] = q;
  table[2] = p256_double(q);
  table[3] = p256_add(table[2], q);
  for (int i = 1; i < 4; ++i) {
    table[4 * i] = context.multiples_of_g[i];
    for (int j = 1; j < 4; ++j) table[4 * i + j] = p256_add(table[4 * i], table[j]);
  }
  p256_point r;
  const std::size_t top = std::max(bn_words(u1, 8), bn_words(u2, 8));
  for (std::size_t w = top; w-- > 0;) {
    for (int shift = 30; shift >= 0; shift -= 2) {
      r = p256_double(p256_double(r));
      const unsigned index = 4 * ((u1[w] >> shift) & 3) + ((u2[w] >> shift) & 3);
      if (index != 0) r = p256_add(r, table[index]);
    }
  }
  return r;
}

bool p256_affine_x(const p256_point& a, p256_element& x) {
  if (is_zero(a.z)) return false;
  p256_element inverse;
  if (!mod_inv(inverse.data(), a.z.data(), kP.data(), 8)) return false;
  x = p256_mul(a.x, p256_sqr(inverse));
  return true;
}

bool p256_on_curve(const p256_element& x, const p256_element& y) {
  if (bn_cmp(x.data(), kP.data(), 8) >= 0 || bn_cmp(y.data(), kP.data(), 8) >= 0) return false;
  const p256_element x3 = p256_mul(p256_sqr(x), x);
  const p256_element three_x = p256_add(p256_add(x, x), x);
  const p256_element rhs = p256_add(p256_sub(x3, three_x), kB);
  return p256_sqr(y) == rhs;
}

}  // namespace plx::root::detail
