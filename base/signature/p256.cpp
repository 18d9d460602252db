// P-256 point arithmetic and the double multiplication of verification.
#include "base/signature/p256.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/signature/p256_field.h"
#include "base/signature/p256_field_adx.h"

namespace plx::root::detail {
namespace {

namespace field = p256_field;
using field::felem;
using field::limb;

constexpr p256_element kP = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 1, 0xFFFFFFFF};
constexpr p256_element kB = {0x27D2604B, 0x3BCE3C3E, 0xCC53B0F6, 0x651D06B0,
                             0x769886BC, 0xB3EBBD55, 0xAA3A93E7, 0x5AC635D8};
constexpr p256_element kGx = {0xD898C296, 0xF4A13945, 0x2DEB33A0, 0x77037D81,
                              0x63A440F2, 0xF8BCE6E5, 0xE12C4247, 0x6B17D1F2};
constexpr p256_element kGy = {0x37BF51F5, 0xCBB64068, 0x6B315ECE, 0x2BCE3357,
                              0x7C0F9E16, 0x8EE7EB4A, 0xFE1A7F9B, 0x4FE342E2};
constexpr p256_element kN = {0xFC632551, 0xF3B9CAC2, 0xA7179E84, 0xBCE6FAAD,
                             0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF};

static_assert(std::endian::native == std::endian::little);  // eight words and four limbs share their bytes

felem limbs(const p256_element& a) {
  felem l;
  std::memcpy(l.data(), a.data(), 32);
  return l;
}

p256_element words(const felem& l) {
  p256_element a;
  std::memcpy(a.data(), l.data(), 32);
  return a;
}

void copy9(bn_word* out, const p256_element& a) {
  std::copy(a.begin(), a.end(), out);
  out[8] = 0;
}

// The two ways to multiply field elements; the rest of the arithmetic is shared.
struct portable_products {
  PLX_P256_INLINE static felem mul(const felem& a, const felem& b) { return field::mul(a, b); }
  PLX_P256_INLINE static felem sqr(const felem& a) { return field::sqr(a); }
};
struct adx_products {
  PLX_P256_INLINE static felem mul(const felem& a, const felem& b) { return field::mul_adx(a, b); }
  PLX_P256_INLINE static felem sqr(const felem& a) { return field::mul_adx(a, a); }
};

// Points with Montgomery coordinates. Jacobian, Z = 0 being infinity; affine; and Jacobian with Z^2 and Z^3
// kept for the additions of a table entry.
struct jacobian {
  felem x, y, z;
};
struct affine {
  felem x, y;
};
struct cached {
  felem x, y, z, zz, zzz;
};

template <class F>
cached cache(const jacobian& a) {
  const felem zz = F::sqr(a.z);
  return {a.x, a.y, a.z, zz, F::mul(zz, a.z)};
}

// a = -3: 3 (X - Z^2)(X + Z^2) is the slope's numerator. Infinity doubles to Z = 0 again.
template <class F>
jacobian dbl(const jacobian& a) {
  using field::add, field::sub, field::is_zero;
  const felem delta = F::sqr(a.z);
  const felem gamma = F::sqr(a.y);
  const felem beta = F::mul(a.x, gamma);
  const felem m = F::mul(sub(a.x, delta), add(a.x, delta));
  const felem alpha = add(add(m, m), m);
  const felem beta2 = add(beta, beta);
  const felem beta4 = add(beta2, beta2);
  jacobian r;
  r.x = sub(F::sqr(alpha), add(beta4, beta4));
  r.z = F::mul(add(a.y, a.y), a.z);
  const felem gamma2 = F::sqr(gamma);
  const felem gamma4 = add(gamma2, gamma2);
  const felem gamma8 = add(gamma4, gamma4);
  r.y = sub(F::mul(alpha, sub(beta4, r.x)), add(gamma8, gamma8));
  return r;
}

// The sum from U1, S1 of a and U2, S2 of b (both scaled to a common Z^2, Z^3), Z = z_factor H.
template <class F>
jacobian finish_add(const jacobian& a, const felem& u1, const felem& s1, const felem& u2, const felem& s2,
                    const felem& z_factor) {
  using field::add, field::sub, field::is_zero;
  const felem h = sub(u2, u1);
  const felem r = sub(s2, s1);
  if (is_zero(h)) return is_zero(r) ? dbl<F>(a) : jacobian{};  // a = b, or a = -b
  const felem hh = F::sqr(h);
  const felem hhh = F::mul(h, hh);
  const felem v = F::mul(u1, hh);
  jacobian sum;
  sum.x = sub(sub(F::sqr(r), hhh), add(v, v));
  sum.y = sub(F::mul(r, sub(v, sum.x)), F::mul(s1, hhh));
  sum.z = F::mul(z_factor, h);
  return sum;
}

template <class F>
jacobian add_affine(const jacobian& a, const affine& b) {
  using field::add, field::sub, field::is_zero;
  if (is_zero(a.z)) return {b.x, b.y, field::kOne};
  const felem z1z1 = F::sqr(a.z);
  return finish_add<F>(a, a.x, a.y, F::mul(b.x, z1z1), F::mul(b.y, F::mul(a.z, z1z1)), a.z);
}

template <class F>
jacobian add_cached(const jacobian& a, const cached& b) {
  using field::add, field::sub, field::is_zero;
  if (is_zero(a.z)) return {b.x, b.y, b.z};
  if (is_zero(b.z)) return a;
  const felem z1z1 = F::sqr(a.z);
  return finish_add<F>(a, F::mul(a.x, b.zz), F::mul(a.y, b.zzz), F::mul(b.x, z1z1), F::mul(b.y, F::mul(a.z, z1z1)),
                    F::mul(a.z, b.z));
}

// Odd multiples P, 3P, ..., (2 count - 1) P.
template <class F>
void odd_multiples(cached* out, const jacobian& p, int count) {
  const cached twice = cache<F>(dbl<F>(p));
  jacobian multiple = p;
  for (int i = 0; i < count; ++i) {
    if (i > 0) multiple = add_cached<F>(multiple, twice);
    out[i] = cache<F>(multiple);
  }
}

constexpr int kGWidth = 8, kQWidth = 5;
constexpr int kGEntries = 1 << (kGWidth - 2), kQEntries = 1 << (kQWidth - 2);
constexpr int kDigits = 257;  // a NAF of a 256-bit value may be one digit longer

// G, 3G, ..., 127G in affine form, through one inversion shared by all (each Z is the product's inverse times
// the product of the others).
struct g_table {
  affine odd[kGEntries];
};

const g_table& multiples_of_g() {
  static const g_table table = [] {
    using namespace field;
    cached jac[kGEntries];
    odd_multiples<portable_products>(jac, {to_mont(limbs(kGx)), to_mont(limbs(kGy)), kOne}, kGEntries);
    felem prefix[kGEntries];  // Z_0 ... Z_i
    prefix[0] = jac[0].z;
    for (int i = 1; i < kGEntries; ++i) prefix[i] = mul(prefix[i - 1], jac[i].z);
    felem inverse = inv(prefix[kGEntries - 1]);  // (Z_0 ... Z_i)^-1, walking down
    g_table t{};
    for (int i = kGEntries; i-- > 0;) {
      const felem z_inverse = i == 0 ? inverse : mul(inverse, prefix[i - 1]);
      if (i > 0) inverse = mul(inverse, jac[i].z);
      const felem zz = sqr(z_inverse);
      t.odd[i] = {mul(jac[i].x, zz), mul(jac[i].y, mul(zz, z_inverse))};
    }
    return t;
  }();
  return table;
}

unsigned bits_at(const felem& k, int position, int count) {
  if (position >= 256) return 0;
  const int index = position / 64, shift = position % 64;
  limb v = k[index] >> shift;
  if (shift + count > 64 && index < 3) v |= k[index + 1] << (64 - shift);
  return static_cast<unsigned>(v & ((limb{1} << count) - 1));
}

// The width-w NAF of k: digits odd and below 2^(w-1) in size, or 0, at least w - 1 zeros after each non-zero
// one. Returns the count up to the highest non-zero digit.
int naf(std::int8_t* digits, const felem& k, int w) {
  std::fill(digits, digits + kDigits, std::int8_t{0});
  int carry = 0, length = 0;
  for (int bit = 0; bit < kDigits;) {
    if (static_cast<int>(bits_at(k, bit, 1)) == carry) {  // the running value is even here
      ++bit;
      continue;
    }
    int digit = static_cast<int>(bits_at(k, bit, w)) + carry;  // odd, below 2^w
    carry = digit >> (w - 1);
    digit -= carry << w;
    digits[bit] = static_cast<std::int8_t>(digit);
    length = bit + 1;
    bit += w;
  }
  return length;
}

jacobian to_mont(const p256_point& a) {
  return {field::to_mont(limbs(a.x)), field::to_mont(limbs(a.y)), field::to_mont(limbs(a.z))};
}

template <class F>
p256_point double_mul(const bn_word* u1, const bn_word* u2, const p256_point& q) {
  const g_table& g = multiples_of_g();
  cached q_odd[kQEntries];
  odd_multiples<F>(q_odd, to_mont(q), kQEntries);
  p256_element k1, k2;
  std::copy(u1, u1 + 8, k1.begin());
  std::copy(u2, u2 + 8, k2.begin());
  std::int8_t d1[kDigits], d2[kDigits];
  const int top = std::max(naf(d1, limbs(k1), kGWidth), naf(d2, limbs(k2), kQWidth));
  jacobian r{};
  for (int i = top; i-- > 0;) {
    if (!field::is_zero(r.z)) r = dbl<F>(r);
    if (d1[i] != 0) {
      affine entry = g.odd[std::abs(d1[i]) / 2];
      if (d1[i] < 0) entry.y = field::neg(entry.y);
      r = add_affine<F>(r, entry);
    }
    if (d2[i] != 0) {
      cached entry = q_odd[std::abs(d2[i]) / 2];
      if (d2[i] < 0) entry.y = field::neg(entry.y);
      r = add_cached<F>(r, entry);
    }
  }
  return {words(field::from_mont(r.x)), words(field::from_mont(r.y)), words(field::from_mont(r.z))};
}

}  // namespace

const p256_context& p256() {
  static const p256_context context = [] {
    p256_context c{};
    copy9(c.p, kP);
    copy9(c.b, kB);
    copy9(c.gx, kGx);
    copy9(c.gy, kGy);
    copy9(c.n, kN);
    c.g = {kGx, kGy, {1}};
    return c;
  }();
  return context;
}

// Plain values in and out: a b R^-1, then times R^2 R^-1.
p256_element p256_mul(const p256_element& a, const p256_element& b) {
  return words(field::mul(field::mul(limbs(a), limbs(b)), field::kRR));
}
p256_element p256_sqr(const p256_element& a) { return words(field::mul(field::sqr(limbs(a)), field::kRR)); }
// Addition is the same in and out of Montgomery form.
p256_element p256_add(const p256_element& a, const p256_element& b) {
  return words(field::add(limbs(a), limbs(b)));
}
p256_element p256_sub(const p256_element& a, const p256_element& b) {
  return words(field::sub(limbs(a), limbs(b)));
}

bool p256_has_arithmetic(p256_arithmetic arithmetic) {
  return arithmetic == p256_arithmetic::portable || field::adx_available();
}

p256_point p256_double_mul(const bn_word* u1, const bn_word* u2, const p256_point& q) {
  return p256_double_mul(u1, u2, q, field::adx_available() ? p256_arithmetic::bmi2_adx : p256_arithmetic::portable);
}

p256_point p256_double_mul(const bn_word* u1, const bn_word* u2, const p256_point& q, p256_arithmetic arithmetic) {
  return arithmetic == p256_arithmetic::bmi2_adx ? double_mul<adx_products>(u1, u2, q)
                                                 : double_mul<portable_products>(u1, u2, q);
}

bool p256_affine_x(const p256_point& a, p256_element& x) {
  const felem z = limbs(a.z);
  if (field::is_zero(z)) return false;
  const felem z_inverse = field::inv(field::to_mont(z));
  x = words(field::from_mont(field::mul(field::to_mont(limbs(a.x)), field::sqr(z_inverse))));
  return true;
}

bool p256_x_mod_n_equals(const p256_point& a, const bn_word* r) {
  using namespace field;
  const felem z = to_mont(limbs(a.z));
  if (is_zero(z)) return false;
  const felem x = to_mont(limbs(a.x));
  const felem zz = sqr(z);
  p256_element rw;
  std::copy(r, r + 8, rw.begin());
  const felem rl = limbs(rw);
  if (mul(to_mont(rl), zz) == x) return true;
  // x lies below p < 2n, so x = r + n is the only other way for x mod n to be r.
  felem r_plus_n, beyond;
  if (add4(r_plus_n.data(), rl.data(), limbs(kN).data()) != 0) return false;
  if (sub4(beyond.data(), r_plus_n.data(), field::kP.data()) == 0) return false;  // r + n >= p
  return mul(to_mont(r_plus_n), zz) == x;
}

bool p256_on_curve(const p256_element& x, const p256_element& y) {
  if (bn_cmp(x.data(), kP.data(), 8) >= 0 || bn_cmp(y.data(), kP.data(), 8) >= 0) return false;
  using namespace field;
  const felem xm = to_mont(limbs(x)), ym = to_mont(limbs(y));
  const felem x3 = mul(sqr(xm), xm);
  const felem three_x = add(add(xm, xm), xm);
  const felem rhs = add(sub(x3, three_x), to_mont(limbs(kB)));
  return sqr(ym) == rhs;
}

}  // namespace plx::root::detail
