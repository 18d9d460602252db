// Multi-precision integers for signature verification: arrays of 32-bit words, least significant first, of
// a fixed capacity; every call takes the word count of its operands, and words beyond a value are zero.
// General operands hold up to kBnWords words; products twice as many.
//
// Every function is reentrant and works on the caller's arrays and its own stack; only mod_exp2 allocates
// (its window table, through the root library's allocation hooks). Failures are false results; nothing
// throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root::detail {

using bn_word = std::uint32_t;

// Words of a general operand (4128 bits).
constexpr std::size_t kBnWords = 129;

// Fills out[0..capacity) from a big-endian byte string and zero-fills the rest; false (out untouched) when the
// string is longer than 4 * capacity bytes.
bool load_be(bn_word* out, std::size_t capacity, const std::uint8_t* bytes, std::size_t length);
// Writes the low `length` bytes of a, big-endian.
void store_be(std::uint8_t* bytes, std::size_t length, const bn_word* a, std::size_t n);

// r = a + b, returns the carry out; r may be a or b.
bn_word bn_add(bn_word* r, const bn_word* a, const bn_word* b, std::size_t n);
// r = a - b, returns the borrow out; r may be a or b.
bn_word bn_sub(bn_word* r, const bn_word* a, const bn_word* b, std::size_t n);
// r += 1, returns the carry out; r -= 1, returns the borrow out.
bn_word bn_inc(bn_word* r, std::size_t n);
bn_word bn_dec(bn_word* r, std::size_t n);
// -1, 0 or 1.
int bn_cmp(const bn_word* a, const bn_word* b, std::size_t n);
bool bn_is_zero(const bn_word* a, std::size_t n);
// Significant words (0 for zero) and bits.
std::size_t bn_words(const bn_word* a, std::size_t n);
std::size_t bn_bit_length(const bn_word* a, std::size_t n);
bool bn_bit(const bn_word* a, std::size_t bit);
// r = a << bits and r = a >> bits within n words (bits beyond are lost); r may be a.
void bn_shl(bn_word* r, const bn_word* a, std::size_t n, std::size_t bits);
void bn_shr(bn_word* r, const bn_word* a, std::size_t n, std::size_t bits);

// r[0..2n) = a * b, schoolbook; r overlaps neither factor.
void bn_mul(bn_word* r, const bn_word* a, const bn_word* b, std::size_t n);
// r[0..2n) = a * a; r does not overlap a.
void bn_sqr(bn_word* r, const bn_word* a, std::size_t n);

// Long division of a (an words, at most 2 * kBnWords + 1) by d (dn words, at most kBnWords): quotient into
// q (an words) and remainder into rem (dn words), either optional; false (outputs untouched) for d = 0.
bool bn_div(bn_word* q, bn_word* rem, const bn_word* a, std::size_t an, const bn_word* d, std::size_t dn);
inline bool divmod(bn_word* q, bn_word* rem, const bn_word* a, std::size_t an, const bn_word* d,
                   std::size_t dn) {
  return bn_div(q, rem, a, an, d, dn);
}

// Modular arithmetic on n-word residues below m (n <= kBnWords); r may be an operand.
void mod_add(bn_word* r, const bn_word* a, const bn_word* b, const bn_word* m, std::size_t n);
void mod_sub(bn_word* r, const bn_word* a, const bn_word* b, const bn_word* m, std::size_t n);
// Reduces a 2n-word product modulo the caller's fixed modulus into n words.
using reduce_fn = void (*)(bn_word* r, const bn_word* product);
// r = a * b mod m: the full product, reduced by `reduce` when given, else by division.
void mod_mul(bn_word* r, const bn_word* a, const bn_word* b, const bn_word* m, std::size_t n,
             reduce_fn reduce = nullptr);
// r = a^-1 mod m by the extended Euclidean algorithm; false when a has no inverse (a = 0 or gcd > 1).
bool mod_inv(bn_word* r, const bn_word* a, const bn_word* m, std::size_t n);
// r = base^exponent mod m (m non-zero), fixed 2-bit windows.
void mod_exp(bn_word* r, const bn_word* base, const bn_word* exponent, const bn_word* m, std::size_t n);
// r = g^a * y^b mod m with sliding windows in Montgomery form. False when m is even or the allocation hooks
// are missing or fail; the caller then falls back to mod_exp and mod_mul.
bool mod_exp2(bn_word* r, const bn_word* g, const bn_word* a, const bn_word* y, const bn_word* b, const bn_word* m,
              std::size_t n);
// r = a square root of c modulo the odd prime p. For p = 3 mod 4 and p = 5 mod 8 the candidate is returned
// without checking it (c must be a square for it to be one); for p = 1 mod 8 only a checked root is, false
// after 100 tries.
bool mod_sqrt(bn_word* r, const bn_word* c, const bn_word* p, std::size_t n);

// Montgomery arithmetic modulo an odd m of n significant words: R = 2^(32n).
struct mont_context {
  bn_word m[kBnWords];
  bn_word rr[kBnWords];  // R^2 mod m
  bn_word k;             // -m[0]^-1 mod 2^32
  std::size_t n;
};
// False for an even or zero m.
bool mont_setup(mont_context& context, const bn_word* m, std::size_t n);
// r[0..r_length) = a * b / R mod m (a, b below m, n words each); false when r_length < n. r may be a or b.
bool bn_mont_mul(bn_word* r, std::size_t r_length, const bn_word* a, const bn_word* b,
                 const mont_context& context);
// r[0..n) = t / R mod m for a product t of 2n words (t is destroyed; it needs 2n + 1 words).
void mont_reduce(bn_word* r, bn_word* t, const mont_context& context);

}  // namespace plx::root::detail
