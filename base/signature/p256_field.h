// Arithmetic modulo the P-256 prime p in Montgomery form: an element a is held as a R mod p (R = 2^256) in
// four 64-bit limbs, least significant first, always below p. Since p = -1 modulo 2^64, a reduction step
// takes its factor straight from the low limb, without the multiplication by -p^-1 a general modulus needs.
// The 256-bit limb helpers here serve the order arithmetic too.
//
// Everything is inline and works on the caller's values only: any number of threads may use it at once.
// Nothing is constant-time; verification handles public values only.
#pragma once

#include <array>
#include <cstdint>

#include <immintrin.h>

namespace plx::root::detail::p256_field {

using limb = unsigned long long;  // the type the carry intrinsics take
using u128 = unsigned __int128;
using felem = std::array<limb, 4>;

constexpr felem kP = {0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF, 0, 0xFFFFFFFF00000001};
constexpr felem kOne = {1, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFE};  // R mod p
constexpr felem kRR = {3, 0xFFFFFFFBFFFFFFFF, 0xFFFFFFFFFFFFFFFE, 0x00000004FFFFFFFD};   // R^2 mod p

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

// top 2^256 + t reduced once by m: the caller guarantees the value is below 2m. Branch-free, as the outcome
// is a coin toss that a branch would mispredict half the time.
inline felem reduce_once(const limb* t, limb top, const felem& m) {
  felem d;
  limb ignored;
  const unsigned char borrow = _subborrow_u64(sub4(d.data(), t, m.data()), top, 0, &ignored);
  const limb keep = 0 - static_cast<limb>(borrow);  // all ones when the value was below m
  return {(t[0] & keep) | (d[0] & ~keep), (t[1] & keep) | (d[1] & ~keep), (t[2] & keep) | (d[2] & ~keep),
          (t[3] & keep) | (d[3] & ~keep)};
}

// The 512-bit product and square.
inline void mul512(limb* t, const felem& a, const felem& b) {
  u128 c = 0;
  for (int j = 0; j < 4; ++j) {
    c = static_cast<u128>(a[0]) * b[j] + (c >> 64);
    t[j] = static_cast<limb>(c);
  }
  t[4] = static_cast<limb>(c >> 64);
  for (int i = 1; i < 4; ++i) {
    c = 0;
    for (int j = 0; j < 4; ++j) {
      c = static_cast<u128>(a[i]) * b[j] + t[i + j] + (c >> 64);
      t[i + j] = static_cast<limb>(c);
    }
    t[i + 4] = static_cast<limb>(c >> 64);
  }
}

inline void sqr512(limb* t, const felem& a) {
  // The six cross products once, then doubled, then the four squares on the diagonal.
  u128 c = static_cast<u128>(a[0]) * a[1];
  t[1] = static_cast<limb>(c);
  c = static_cast<u128>(a[0]) * a[2] + (c >> 64);
  t[2] = static_cast<limb>(c);
  c = static_cast<u128>(a[0]) * a[3] + (c >> 64);
  t[3] = static_cast<limb>(c);
  t[4] = static_cast<limb>(c >> 64);
  c = static_cast<u128>(a[1]) * a[2] + t[3];
  t[3] = static_cast<limb>(c);
  c = static_cast<u128>(a[1]) * a[3] + t[4] + (c >> 64);
  t[4] = static_cast<limb>(c);
  t[5] = static_cast<limb>(c >> 64);
  c = static_cast<u128>(a[2]) * a[3] + t[5];
  t[5] = static_cast<limb>(c);
  t[6] = static_cast<limb>(c >> 64);
  t[7] = t[6] >> 63;
  t[6] = (t[6] << 1) | (t[5] >> 63);
  t[5] = (t[5] << 1) | (t[4] >> 63);
  t[4] = (t[4] << 1) | (t[3] >> 63);
  t[3] = (t[3] << 1) | (t[2] >> 63);
  t[2] = (t[2] << 1) | (t[1] >> 63);
  t[1] <<= 1;
  unsigned char carry = 0;
  limb hi = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 s = static_cast<u128>(a[i]) * a[i];
    if (i == 0) {
      t[0] = static_cast<limb>(s);
    } else {
      carry = _addcarry_u64(carry, t[2 * i], static_cast<limb>(s), &t[2 * i]);
    }
    hi = static_cast<limb>(s >> 64);
    carry = _addcarry_u64(carry, t[2 * i + 1], hi, &t[2 * i + 1]);
  }
}

// t / R mod p for t below p R (t is destroyed): four steps, each adding the multiple m p that clears the
// low limb, m being that limb (p = -1 mod 2^64); m p = m 2^256 - m 2^224 + m 2^192 + m 2^96 - m.
inline felem redc(limb* t) {
  limb top = 0;  // the carry out of the highest limb touched so far
  for (int i = 0; i < 4; ++i) {
    const limb m = t[i];
    // t[i] + m (2^64 - 1) = m 2^64: the low limb clears and m carries.
    u128 c = static_cast<u128>(m) * kP[1] + t[i + 1] + m;
    t[i + 1] = static_cast<limb>(c);
    c = static_cast<u128>(t[i + 2]) + (c >> 64);
    t[i + 2] = static_cast<limb>(c);
    c = static_cast<u128>(m) * kP[3] + t[i + 3] + (c >> 64);
    t[i + 3] = static_cast<limb>(c);
    c = static_cast<u128>(t[i + 4]) + (c >> 64) + top;
    t[i + 4] = static_cast<limb>(c);
    top = static_cast<limb>(c >> 64);
  }
  return reduce_once(t + 4, top, kP);  // (t + M p) / R < 2p
}

[[gnu::always_inline]] inline felem mul(const felem& a, const felem& b) {
  limb t[8];
  mul512(t, a, b);
  return redc(t);
}

[[gnu::always_inline]] inline felem sqr(const felem& a) {
  limb t[8];
  sqr512(t, a);
  return redc(t);
}

[[gnu::always_inline]] inline felem add(const felem& a, const felem& b) {
  felem s;
  const unsigned char carry = add4(s.data(), a.data(), b.data());
  return reduce_once(s.data(), carry, kP);
}

[[gnu::always_inline]] inline felem sub(const felem& a, const felem& b) {
  felem d, fix;
  const limb mask = 0 - static_cast<limb>(sub4(d.data(), a.data(), b.data()));
  const felem pm = {kP[0] & mask, kP[1] & mask, 0, kP[3] & mask};  // p when the difference went negative
  add4(fix.data(), d.data(), pm.data());
  return fix;
}

inline felem neg(const felem& a) { return sub(felem{}, a); }

inline bool is_zero(const felem& a) { return (a[0] | a[1] | a[2] | a[3]) == 0; }

// a^k for a run of k squarings.
inline felem sqr_n(felem a, int k) {
  while (k-- > 0) a = sqr(a);
  return a;
}

// a^-1 = a^(p - 2) (0 for 0). The exponent's bits, high first, are 32 ones, 31 zeros and a one, 96 zeros,
// 94 ones, a zero and a one; the runs of ones come from the powers a^(2^k - 1) built first.
inline felem inv(const felem& a) {
  const felem x2 = mul(sqr(a), a);
  const felem x3 = mul(sqr(x2), a);
  const felem x6 = mul(sqr_n(x3, 3), x3);
  const felem x12 = mul(sqr_n(x6, 6), x6);
  const felem x15 = mul(sqr_n(x12, 3), x3);
  const felem x30 = mul(sqr_n(x15, 15), x15);
  const felem x32 = mul(sqr_n(x30, 2), x2);
  felem t = mul(sqr_n(x32, 32), a);
  t = sqr_n(t, 96);
  t = mul(sqr_n(t, 32), x32);
  t = mul(sqr_n(t, 32), x32);
  t = mul(sqr_n(t, 30), x30);
  return mul(sqr_n(t, 2), a);
}

// Into and out of Montgomery form; the plain value must be below p.
inline felem to_mont(const felem& a) { return mul(a, kRR); }
inline felem from_mont(const felem& a) { return mul(a, felem{1, 0, 0, 0}); }

}  // namespace plx::root::detail::p256_field
