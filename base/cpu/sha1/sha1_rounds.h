// The SHA-1 compression function of FIPS 180-4 in portable C++: the round constants (each stored four times,
// so that one 128-bit addition applies it to four message words), the initial state and the 80 rounds, fully
// unrolled. The block transforms of every instruction set and the byte-oriented digest core share it.
//
// Pure functions over their arguments; reentrant.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace plx::root::detail {

alignas(16) inline constexpr std::uint32_t kSha1RoundConstants[16] = {
    0x5a827999, 0x5a827999, 0x5a827999, 0x5a827999, 0x6ed9eba1, 0x6ed9eba1, 0x6ed9eba1, 0x6ed9eba1,
    0x8f1bbcdc, 0x8f1bbcdc, 0x8f1bbcdc, 0x8f1bbcdc, 0xca62c1d6, 0xca62c1d6, 0xca62c1d6, 0xca62c1d6};

inline constexpr std::uint32_t kSha1InitialState[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                                       0xc3d2e1f0};

// Compiled again in every instruction-set variant that includes this header; the unnamed namespace keeps
// each variant's copy its own.
namespace {

// Round I with the sum of message word and round constant given; the working variables sit in `s` rotated
// by I. With `Andn` the choice of rounds 0-19 is (b & c) + (~b & d), for ANDN, and the majority of rounds
// 40-59 (b & c) + (d & (b ^ c)): sums of disjoint terms, which the compiler adds into e one at a time
// instead of combining them first, so that the new a waits fewer operations.
template <std::size_t I, bool Andn = false>
[[gnu::always_inline]] inline void sha1_round_wk(std::uint32_t (&s)[5], std::uint32_t wk) {
  constexpr std::size_t a = (5 - I % 5) % 5, b = (a + 1) % 5, c = (a + 2) % 5, d = (a + 3) % 5, e = (a + 4) % 5;
  std::uint32_t f;
  if constexpr (I < 20)
    f = Andn ? (s[b] & s[c]) + (~s[b] & s[d]) : s[d] ^ (s[b] & (s[c] ^ s[d]));
  else if constexpr (I >= 40 && I < 60)
    f = Andn ? (s[b] & s[c]) + (s[d] & (s[b] ^ s[c])) : (s[b] & s[c]) | (s[d] & (s[b] | s[c]));
  else
    f = s[b] ^ s[c] ^ s[d];
  s[e] += std::rotl(s[a], 5) + f + wk;
  s[b] = std::rotl(s[b], 30);
}

// Round I with its message word, expanded in place in the 16-word ring `w` from round 16 on.
template <std::size_t I>
[[gnu::always_inline]] inline void sha1_round(std::uint32_t (&s)[5], std::uint32_t (&w)[16]) {
  if constexpr (I >= 16)
    w[I % 16] = std::rotl(w[(I - 3) % 16] ^ w[(I - 8) % 16] ^ w[(I - 14) % 16] ^ w[I % 16], 1);
  sha1_round_wk<I>(s, kSha1RoundConstants[I / 20 * 4] + w[I % 16]);
}

// Compresses one block given as 16 message words in host order into `state`; `w` is overwritten.
[[gnu::always_inline]] inline void sha1_compress_words(std::uint32_t* state, std::uint32_t (&w)[16]) {
  std::uint32_t s[5];
  for (int i = 0; i < 5; ++i) s[i] = state[i];
  [&]<std::size_t... I>(std::index_sequence<I...>) [[gnu::always_inline]] {
    (sha1_round<I>(s, w), ...);
  }(std::make_index_sequence<80>{});
  for (int i = 0; i < 5; ++i) state[i] += s[i];
}

}  // namespace

}  // namespace plx::root::detail
