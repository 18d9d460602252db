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

// Forced inlining keeps the products in registers across the point formulas. Only in optimised builds: at -O0
// the sanitizers' instrumentation of the inlined bodies makes compilation take minutes.
#ifdef __OPTIMIZE__
#define PLX_P256_INLINE [[gnu::always_inline]] inline
#else
#define PLX_P256_INLINE inline
#endif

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

// top 2^256 + t reduced once by m: the caller guarantees the value is below 2m. Selects by conditional moves,
// as the outcome is a coin toss that a branch would mispredict half the time, and masks would lengthen the
// dependency chain.
PLX_P256_INLINE felem reduce_once(const limb* t, limb top, const felem& m) {
  limb d0, d1, d2, d3, ignored;
  unsigned char borrow = _subborrow_u64(0, t[0], m[0], &d0);
  borrow = _subborrow_u64(borrow, t[1], m[1], &d1);
  borrow = _subborrow_u64(borrow, t[2], m[2], &d2);
  borrow = _subborrow_u64(borrow, t[3], m[3], &d3);
  borrow = _subborrow_u64(borrow, top, 0, &ignored);  // set when the value was below m
  return {borrow ? t[0] : d0, borrow ? t[1] : d1, borrow ? t[2] : d2, borrow ? t[3] : d3};
}

// t + a b + carry into t (low half) and carry (high half); never overflows.
PLX_P256_INLINE void mul_add(limb& t, limb& carry, limb a, limb b) {
  const u128 v = static_cast<u128>(a) * b + t + carry;
  t = static_cast<limb>(v);
  carry = static_cast<limb>(v >> 64);
}

// The 512-bit product, row by row; straight-line code over scalars so that it all stays in registers.
PLX_P256_INLINE void mul512(limb* t, const felem& a, const felem& b) {
  limb t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0, t7 = 0, c;
  c = 0;
  mul_add(t0, c, a[0], b[0]);
  mul_add(t1, c, a[0], b[1]);
  mul_add(t2, c, a[0], b[2]);
  mul_add(t3, c, a[0], b[3]);
  t4 = c;
  c = 0;
  mul_add(t1, c, a[1], b[0]);
  mul_add(t2, c, a[1], b[1]);
  mul_add(t3, c, a[1], b[2]);
  mul_add(t4, c, a[1], b[3]);
  t5 = c;
  c = 0;
  mul_add(t2, c, a[2], b[0]);
  mul_add(t3, c, a[2], b[1]);
  mul_add(t4, c, a[2], b[2]);
  mul_add(t5, c, a[2], b[3]);
  t6 = c;
  c = 0;
  mul_add(t3, c, a[3], b[0]);
  mul_add(t4, c, a[3], b[1]);
  mul_add(t5, c, a[3], b[2]);
  mul_add(t6, c, a[3], b[3]);
  t7 = c;
  t[0] = t0, t[1] = t1, t[2] = t2, t[3] = t3, t[4] = t4, t[5] = t5, t[6] = t6, t[7] = t7;
}

// The square: the six cross products once, doubled, then the four squares on the diagonal.
PLX_P256_INLINE void sqr512(limb* t, const felem& a) {
  limb t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0, c = 0;
  mul_add(t1, c, a[0], a[1]);
  mul_add(t2, c, a[0], a[2]);
  mul_add(t3, c, a[0], a[3]);
  t4 = c;
  c = 0;
  mul_add(t3, c, a[1], a[2]);
  mul_add(t4, c, a[1], a[3]);
  t5 = c;
  c = 0;
  mul_add(t5, c, a[2], a[3]);
  t6 = c;
  const limb t7 = t6 >> 63;
  t6 = (t6 << 1) | (t5 >> 63);
  t5 = (t5 << 1) | (t4 >> 63);
  t4 = (t4 << 1) | (t3 >> 63);
  t3 = (t3 << 1) | (t2 >> 63);
  t2 = (t2 << 1) | (t1 >> 63);
  t1 <<= 1;
  const u128 s0 = static_cast<u128>(a[0]) * a[0], s1 = static_cast<u128>(a[1]) * a[1];
  const u128 s2 = static_cast<u128>(a[2]) * a[2], s3 = static_cast<u128>(a[3]) * a[3];
  t[0] = static_cast<limb>(s0);
  unsigned char k = _addcarry_u64(0, t1, static_cast<limb>(s0 >> 64), &t[1]);
  k = _addcarry_u64(k, t2, static_cast<limb>(s1), &t[2]);
  k = _addcarry_u64(k, t3, static_cast<limb>(s1 >> 64), &t[3]);
  k = _addcarry_u64(k, t4, static_cast<limb>(s2), &t[4]);
  k = _addcarry_u64(k, t5, static_cast<limb>(s2 >> 64), &t[5]);
  k = _addcarry_u64(k, t6, static_cast<limb>(s3), &t[6]);
  _addcarry_u64(k, t7, static_cast<limb>(s3 >> 64), &t[7]);
}

// t / R mod p for t below p R (t is destroyed): four steps, each adding the multiple m p that clears the
// low limb, m being that limb (p = -1 mod 2^64); m p = m 2^256 - m 2^224 + m 2^192 + m 2^96 - m.
PLX_P256_INLINE felem redc(limb* t) {
  limb top = 0;  // the carry out of the highest limb touched so far
  for (int i = 0; i < 4; ++i) {
    const limb m = t[i];
    // t[i] + m (2^64 - 1) = m 2^64: the low limb clears and m carries. m p1 = m 2^32 - m.
    limb c = m;
    mul_add(t[i + 1], c, m, kP[1]);
    unsigned char k = _addcarry_u64(0, t[i + 2], c, &t[i + 2]);
    c = k;
    mul_add(t[i + 3], c, m, kP[3]);
    k = _addcarry_u64(0, t[i + 4], c, &t[i + 4]);
    k += _addcarry_u64(0, t[i + 4], top, &t[i + 4]);
    top = k;
  }
  return reduce_once(t + 4, top, kP);  // (t + M p) / R < 2p
}

PLX_P256_INLINE felem mul(const felem& a, const felem& b) {
  limb t[8];
  mul512(t, a, b);
  return redc(t);
}

PLX_P256_INLINE felem sqr(const felem& a) {
  limb t[8];
  sqr512(t, a);
  return redc(t);
}

PLX_P256_INLINE felem add(const felem& a, const felem& b) {
  felem s;
  const unsigned char carry = add4(s.data(), a.data(), b.data());
  return reduce_once(s.data(), carry, kP);
}

PLX_P256_INLINE felem sub(const felem& a, const felem& b) {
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
