// P-256 field and point arithmetic.
#include "base/signature/p256.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <immintrin.h>

namespace plx::root::detail {
namespace {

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

// Field arithmetic runs in four 64-bit limbs (the same bytes as the eight words).
using limb = unsigned long long;
constexpr limb kP64[4] = {0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF, 0, 0xFFFFFFFF00000001};

inline void to_limbs(limb* l, const p256_element& a) { std::memcpy(l, a.data(), 32); }
inline p256_element from_limbs(const limb* l) {
  p256_element a;
  std::memcpy(a.data(), l, 32);
  return a;
}

inline unsigned char add4(limb* r, const limb* a, const limb* b) {
  unsigned char c = _addcarry_u64(0, a[0], b[0], &r[0]);
  c = _addcarry_u64(c, a[1], b[1], &r[1]);
  c = _addcarry_u64(c, a[2], b[2], &r[2]);
  return _addcarry_u64(c, a[3], b[3], &r[3]);
}

inline unsigned char sub4(limb* r, const limb* a, const limb* b) {
  unsigned char c = _subborrow_u64(0, a[0], b[0], &r[0]);
  c = _subborrow_u64(c, a[1], b[1], &r[1]);
  c = _subborrow_u64(c, a[2], b[2], &r[2]);
  return _subborrow_u64(c, a[3], b[3], &r[3]);
}

// The 512-bit product.
inline void multiply(limb* r, const p256_element& a, const p256_element& b) {
  static_assert(std::endian::native == std::endian::little);
  limb x[4], y[4];
  to_limbs(x, a);
  to_limbs(y, b);
  for (int i = 0; i < 4; ++i) {
    limb carry = 0;
    for (int j = 0; j < 4; ++j) {
      const u128 t = static_cast<u128>(x[i]) * y[j] + (i == 0 ? 0 : r[i + j]) + carry;
      r[i + j] = static_cast<limb>(t);
      carry = static_cast<limb>(t >> 64);
    }
    r[i + 4] = carry;
  }
}

// The square: the six cross products once, doubled, and the four squares.
inline void square(limb* r, const p256_element& a) {
  limb x[4];
  std::fill(r, r + 8, 0ull);
  to_limbs(x, a);
  for (int i = 0; i < 3; ++i) {
    limb carry = 0;
    for (int j = i + 1; j < 4; ++j) {
      const u128 t = static_cast<u128>(x[i]) * x[j] + r[i + j] + carry;
      r[i + j] = static_cast<limb>(t);
      carry = static_cast<limb>(t >> 64);
    }
    r[i + 4] = carry;
  }
  limb top = 0;
  for (int i = 0; i < 8; ++i) {
    const limb next = r[i] >> 63;
    r[i] = (r[i] << 1) | top;
    top = next;
  }
  unsigned char c = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 sq = static_cast<u128>(x[i]) * x[i];
    c = _addcarry_u64(c, r[2 * i], static_cast<limb>(sq), &r[2 * i]);
    c = _addcarry_u64(c, r[2 * i + 1], static_cast<limb>(sq >> 64), &r[2 * i + 1]);
  }
}

// The NIST reduction of a product held in eight 64-bit limbs P0..P7 (32-bit words c0..c15): the sum
// s1 + 2 s2 + 2 s3 + s4 + s5 - s6 - s7 - s8 - s9 of the 256-bit terms formed from the words, each term
// assembled in limbs, then the small signed top folded back with 2^256 = 2^224 - 2^192 - 2^96 + 1 (mod p),
// then one addition or subtraction of p.
struct wide_sum {
  limb v[4];
  std::int64_t top = 0;
  void add(limb a0, limb a1, limb a2, limb a3) {
    unsigned char c = _addcarry_u64(0, v[0], a0, &v[0]);
    c = _addcarry_u64(c, v[1], a1, &v[1]);
    c = _addcarry_u64(c, v[2], a2, &v[2]);
    top += _addcarry_u64(c, v[3], a3, &v[3]);
  }
  void sub(limb a0, limb a1, limb a2, limb a3) {
    unsigned char b = _subborrow_u64(0, v[0], a0, &v[0]);
    b = _subborrow_u64(b, v[1], a1, &v[1]);
    b = _subborrow_u64(b, v[2], a2, &v[2]);
    top -= _subborrow_u64(b, v[3], a3, &v[3]);
  }
};

inline void reduce(limb* out, const limb* P) {
  using i128 = __int128;
  constexpr limb kHigh = 0xFFFFFFFF00000000, kLow = 0xFFFFFFFF;
  // s2 + s3, doubled below.
  wide_sum twice{{0, P[5] & kHigh, P[6], P[7]}};
  twice.add(0, P[6] << 32, (P[6] >> 32) | (P[7] << 32), P[7] >> 32);
  wide_sum sum{{twice.v[0] << 1, (twice.v[1] << 1) | (twice.v[0] >> 63), (twice.v[2] << 1) | (twice.v[1] >> 63),
                (twice.v[3] << 1) | (twice.v[2] >> 63)},
               (twice.top << 1) | static_cast<std::int64_t>(twice.v[3] >> 63)};
  sum.add(P[0], P[1], P[2], P[3]);                                                          // s1
  sum.add(P[4], P[5] & kLow, 0, P[7]);                                                      // s4
  sum.add((P[4] >> 32) | (P[5] << 32), (P[5] >> 32) | (P[6] & kHigh), P[7], (P[6] >> 32) | (P[4] << 32));  // s5
  sum.sub((P[5] >> 32) | (P[6] << 32), P[6] >> 32, 0, (P[4] & kLow) | (P[5] << 32));        // s6
  sum.sub(P[6], P[7], 0, (P[4] >> 32) | (P[5] & kHigh));                                    // s7
  sum.sub((P[6] >> 32) | (P[7] << 32), (P[7] >> 32) | (P[4] << 32), (P[4] >> 32) | (P[5] << 32), P[6] << 32);  // s8
  sum.sub(P[7], P[4] & kHigh, P[5], P[6] & kHigh);                                          // s9
  limb value[4] = {sum.v[0], sum.v[1], sum.v[2], sum.v[3]};
  const std::int64_t carry = sum.top;
  const i128 t = carry;
  const i128 fold[4] = {t, -(t << 32), 0, (t << 32) - t};
  i128 acc = 0;
  for (int i = 0; i < 4; ++i) {
    acc += static_cast<i128>(value[i]) + fold[i];
    value[i] = static_cast<limb>(acc);
    acc >>= 64;
  }
  // Now -1, 0 or 1 times 2^256 above the four limbs.
  limb reduced[4];
  if (acc < 0) {
    add4(out, value, kP64);  // modulo 2^256: the value plus p lies in [0, p)
  } else if (sub4(reduced, value, kP64) == 0 || acc > 0) {
    std::memcpy(out, reduced, 32);
  } else {
    std::memcpy(out, value, 32);
  }
}

}  // namespace

void p256_reduce(bn_word* r, const bn_word* product) {
  limb limbs[8], out[4];
  std::memcpy(limbs, product, 64);
  reduce(out, limbs);
  std::memcpy(r, out, 32);
}

namespace {

[[gnu::always_inline]] inline p256_element fmul(const p256_element& a, const p256_element& b) {
  limb product[8], out[4];
  multiply(product, a, b);
  reduce(out, product);
  return from_limbs(out);
}

[[gnu::always_inline]] inline p256_element fsqr(const p256_element& a) {
  limb product[8], out[4];
  square(product, a);
  reduce(out, product);
  return from_limbs(out);
}

[[gnu::always_inline]] inline p256_element fadd(const p256_element& a, const p256_element& b) {
  limb x[4], y[4], r[4], s[4];
  to_limbs(x, a);
  to_limbs(y, b);
  const unsigned char carry = add4(r, x, y);
  const unsigned char borrow = sub4(s, r, kP64);
  return from_limbs(carry != 0 || borrow == 0 ? s : r);
}

[[gnu::always_inline]] inline p256_element fsub(const p256_element& a, const p256_element& b) {
  limb x[4], y[4], r[4];
  to_limbs(x, a);
  to_limbs(y, b);
  if (sub4(r, x, y) != 0) add4(r, r, kP64);
  return from_limbs(r);
}

}  // namespace

p256_element p256_mul(const p256_element& a, const p256_element& b) { return fmul(a, b); }
p256_element p256_sqr(const p256_element& a) { return fsqr(a); }
p256_element p256_add(const p256_element& a, const p256_element& b) { return fadd(a, b); }
p256_element p256_sub(const p256_element& a, const p256_element& b) { return fsub(a, b); }

p256_point p256_double(const p256_point& a) {
  if (is_zero(a.z) || is_zero(a.y)) return {};
  const p256_element delta = fsqr(a.z);
  const p256_element gamma = fsqr(a.y);
  const p256_element beta = fmul(a.x, gamma);
  const p256_element m = fmul(fsub(a.x, delta), fadd(a.x, delta));
  const p256_element alpha = fadd(fadd(m, m), m);  // 3 (X - Z^2)(X + Z^2)
  const p256_element beta2 = fadd(beta, beta);
  const p256_element beta4 = fadd(beta2, beta2);
  p256_point r;
  r.x = fsub(fsqr(alpha), fadd(beta4, beta4));
  r.z = fsub(fsub(fsqr(fadd(a.y, a.z)), gamma), delta);
  const p256_element gamma_squared = fsqr(gamma);
  const p256_element twice = fadd(gamma_squared, gamma_squared);
  const p256_element four_times = fadd(twice, twice);
  r.y = fsub(fmul(alpha, fsub(beta4, r.x)), fadd(four_times, four_times));
  return r;
}

p256_point p256_add(const p256_point& a, const p256_point& b) {
  if (is_zero(a.z)) return b;
  if (is_zero(b.z)) return a;
  const p256_element z1z1 = fsqr(a.z);
  const p256_element z2z2 = fsqr(b.z);
  const p256_element u1 = fmul(a.x, z2z2);
  const p256_element u2 = fmul(b.x, z1z1);
  const p256_element s1 = fmul(fmul(a.y, b.z), z2z2);
  const p256_element s2 = fmul(fmul(b.y, a.z), z1z1);
  const p256_element h = fsub(u2, u1);
  const p256_element sd = fsub(s2, s1);
  if (is_zero(h)) return is_zero(sd) ? p256_double(a) : p256_point{};
  const p256_element h2 = fadd(h, h);
  const p256_element i = fsqr(h2);
  const p256_element j = fmul(h, i);
  const p256_element rr = fadd(sd, sd);
  const p256_element v = fmul(u1, i);
  p256_point r;
  r.x = fsub(fsub(fsqr(rr), j), fadd(v, v));
  const p256_element s1j = fmul(s1, j);
  r.y = fsub(fmul(rr, fsub(v, r.x)), fadd(s1j, s1j));
  r.z = fmul(fsub(fsub(fsqr(fadd(a.z, b.z)), z1z1), z2z2), h);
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
  x = fmul(a.x, fsqr(inverse));
  return true;
}

bool p256_on_curve(const p256_element& x, const p256_element& y) {
  if (bn_cmp(x.data(), kP.data(), 8) >= 0 || bn_cmp(y.data(), kP.data(), 8) >= 0) return false;
  const p256_element x3 = fmul(fsqr(x), x);
  const p256_element three_x = fadd(fadd(x, x), x);
  const p256_element rhs = fadd(fsub(x3, three_x), kB);
  return fsqr(y) == rhs;
}

}  // namespace plx::root::detail
