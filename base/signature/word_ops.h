// Word-array operations under the big-number arithmetic: one row of a schoolbook product added into or
// subtracted from an array, and the word-level Montgomery multiplication.
//
// Words are 32 bits, least significant first. Every function is reentrant and touches only its arguments
// and its own stack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root::detail {

// r[0..n) += w * a[0..n); returns the carry word. n >= 1; r and a do not overlap.
std::uint32_t words_mul_add(std::uint32_t* r, std::uint32_t w, const std::uint32_t* a, std::size_t n);

// r[0..n) -= w * a[0..n); returns the borrow, the number of 2^32 units borrowed (a full word, not one bit).
// n >= 1; r and a do not overlap.
std::uint32_t words_mul_sub(std::uint32_t* r, std::uint32_t w, const std::uint32_t* a, std::size_t n);

// Largest operand, in words, that words_mont_mul takes (its scratch lives on the stack).
constexpr std::size_t kMontMulMaxWords = 130;

// r = a * b * 2^(-32n) mod m, fully reduced below m; *k is the negated inverse of m[0] modulo 2^32.
// Returns 1. With n below 4 (or above kMontMulMaxWords) it returns 0 and leaves r untouched, and the caller
// computes the product its own way.
// What callers must give: an odd m, a < m and b < m (one final subtraction reduces the result). r may be a
// or b.
int words_mont_mul(std::uint32_t* r, const std::uint32_t* a, const std::uint32_t* b, const std::uint32_t* m,
                   const std::uint32_t* k, std::size_t n);

}  // namespace plx::root::detail
