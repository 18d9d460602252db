// OpenSSL's BIGNUM as the reference for the word-array arithmetic: conversions both ways and random values.
#pragma once

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace plx::signature_testing {

using words = std::vector<std::uint32_t>;

struct bn_deleter {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using bn_ptr = std::unique_ptr<BIGNUM, bn_deleter>;

inline BN_CTX* bn_ctx() {
  static thread_local std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  return ctx.get();
}

inline bn_ptr to_bn(const std::uint32_t* a, std::size_t n) {
  std::vector<unsigned char> le(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 4; ++b) le[4 * i + b] = static_cast<unsigned char>(a[i] >> (8 * b));
  }
  return bn_ptr(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr));
}
inline bn_ptr to_bn(const words& a) { return to_bn(a.data(), a.size()); }

// The low n words of a non-negative value.
inline words from_bn(const BIGNUM* bn, std::size_t n) {
  bn_ptr low(BN_dup(bn));
  BN_mask_bits(low.get(), static_cast<int>(32 * n));
  std::vector<unsigned char> le(4 * n);
  BN_bn2lebinpad(low.get(), le.data(), static_cast<int>(le.size()));
  words out(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 4; ++b) out[i] |= static_cast<std::uint32_t>(le[4 * i + b]) << (8 * b);
  }
  return out;
}

inline bn_ptr bn_from_hex(const char* hex) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, hex);
  return bn_ptr(bn);
}

inline bn_ptr new_bn() { return bn_ptr(BN_new()); }

// Random words; with `extreme`, words are drawn mostly from 0, 1 and all ones, where carries go wrong.
inline words random_words(std::mt19937& rng, std::size_t n, bool extreme = false) {
  words out(n);
  for (auto& w : out) {
    w = rng();
    if (extreme) {
      const std::uint32_t pick = rng() % 4;
      w = pick == 0 ? 0u : pick == 1 ? 0xFFFFFFFFu : pick == 2 ? 1u : w;
    }
  }
  return out;
}

// A random value below m (m non-zero).
inline words random_below(std::mt19937& rng, const words& m) {
  bn_ptr bm = to_bn(m), r = new_bn();
  std::vector<unsigned char> seed(4 * m.size() + 8);
  for (auto& c : seed) c = static_cast<unsigned char>(rng());
  BN_bin2bn(seed.data(), static_cast<int>(seed.size()), r.get());
  BN_nnmod(r.get(), r.get(), bm.get(), bn_ctx());
  return from_bn(r.get(), m.size());
}

}  // namespace plx::signature_testing
