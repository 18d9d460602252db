// The SHA-256 compression function of FIPS 180-4 in portable C++: the round constants, the initial state
// and the 64 rounds over one block of 16 message words, fully unrolled with each round constant an
// immediate. The block transforms of every instruction set and the portable digest core share it.
//
// Pure functions over their arguments; reentrant.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace plx::root::detail {

alignas(64) inline constexpr std::uint32_t kSha256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline constexpr std::uint32_t kSha256InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The functions below are compiled again in every instruction-set variant that includes this header; the
// unnamed namespace keeps each variant's copy its own.
namespace {

// Big-endian 32-bit word at any address.
inline std::uint32_t load_be32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

inline void store_be32(std::uint8_t* p, std::uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// The state update of round I with the sum of message word and round constant given; the working variables
// sit in `s` rotated by I, so that no values move between rounds. The majority is b ^ ((a ^ b) & (b ^ c)):
// `bc` carries b ^ c in, which is the previous round's a ^ b, and this round's out. (The BMI variants use
// the round of sha256_rounds_bmi.h instead.)
template <std::size_t I>
[[gnu::always_inline]] inline void sha256_round_wk(std::uint32_t (&s)[8], std::uint32_t wk, std::uint32_t& bc) {
  constexpr std::size_t a = (8 - I % 8) % 8, b = (a + 1) % 8, d = (a + 3) % 8, e = (a + 4) % 8,
                        f = (a + 5) % 8, g = (a + 6) % 8, h = (a + 7) % 8;
  const std::uint32_t choice = s[g] ^ (s[e] & (s[f] ^ s[g]));
  const std::uint32_t t1 =
      s[h] + (std::rotr(s[e], 6) ^ std::rotr(s[e], 11) ^ std::rotr(s[e], 25)) + choice + wk;
  const std::uint32_t ab = s[a] ^ s[b];
  const std::uint32_t t2 = (std::rotr(s[a], 2) ^ std::rotr(s[a], 13) ^ std::rotr(s[a], 22)) + (s[b] ^ (ab & bc));
  bc = ab;
  s[d] += t1;
  s[h] = t1 + t2;
}

// Round I with its message word; from round 16 on the word is expanded in place in the 16-word ring `w`.
template <std::size_t I>
[[gnu::always_inline]] inline void sha256_round(std::uint32_t (&s)[8], std::uint32_t (&w)[16], std::uint32_t& bc) {
  if constexpr (I >= 16) {
    const std::uint32_t w15 = w[(I - 15) % 16], w2 = w[(I - 2) % 16];
    w[I % 16] += (std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3)) + w[(I - 7) % 16] +
                 (std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10));
  }
  sha256_round_wk<I>(s, kSha256RoundConstants[I] + w[I % 16], bc);
}

// Compresses one block given as 16 message words in host order into `state`; `w` is overwritten.
[[gnu::always_inline]] inline void sha256_compress_words(std::uint32_t* state, std::uint32_t (&w)[16]) {
  std::uint32_t s[8];
  for (int i = 0; i < 8; ++i) s[i] = state[i];
  std::uint32_t bc = s[1] ^ s[2];
  [&]<std::size_t... I>(std::index_sequence<I...>) [[gnu::always_inline]] {
    (sha256_round<I>(s, w, bc), ...);
  }(std::make_index_sequence<64>{});
  for (int i = 0; i < 8; ++i) state[i] += s[i];
}

}  // namespace

}  // namespace plx::root::detail
