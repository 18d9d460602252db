// Arithmetic modulo the P-256 group order.
#include "base/signature/p256_scalar.h"

#include <bit>
#include <cstring>

#include "base/signature/p256_field.h"

namespace plx::root::detail {
namespace {

using p256_field::felem;
using p256_field::limb;
using p256_field::u128;

constexpr felem kN = {0xF3B9CAC2FC632551, 0xBCE6FAADA7179E84, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF00000000};
constexpr felem kNMinus2 = {0xF3B9CAC2FC63254F, 0xBCE6FAADA7179E84, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF00000000};
constexpr felem kRR = {0x83244C95BE79EEA2, 0x4699799C49BD6FA6, 0x2845B2392B6BEC59, 0x66E12D94F3D95620};
constexpr limb kNPrime = 0xCCD1C8AAEE00BC4F;  // -n^-1 mod 2^64

// a b / R mod n: the product, then four steps that each add the multiple of n clearing the low limb.
felem mont_mul(const felem& a, const felem& b) {
  limb t[8];
  p256_field::mul512(t, a, b);
  limb top = 0;
  for (int i = 0; i < 4; ++i) {
    const limb m = t[i] * kNPrime;
    u128 c = static_cast<u128>(m) * kN[0] + t[i];
    for (int j = 1; j < 4; ++j) {
      c = static_cast<u128>(m) * kN[j] + t[i + j] + (c >> 64);
      t[i + j] = static_cast<limb>(c);
    }
    c = static_cast<u128>(t[i + 4]) + (c >> 64) + top;
    t[i + 4] = static_cast<limb>(c);
    top = static_cast<limb>(c >> 64);
  }
  return p256_field::reduce_once(t + 4, top, kN);
}

felem load(const bn_word* a) {
  static_assert(std::endian::native == std::endian::little);
  felem l;
  std::memcpy(l.data(), a, 32);
  return l;
}

void store(bn_word* r, const felem& l) { std::memcpy(r, l.data(), 32); }

}  // namespace

void p256_scalar_mul(bn_word* r, const bn_word* a, const bn_word* b) {
  // (a b / R) R^2 / R = a b.
  store(r, mont_mul(mont_mul(load(a), load(b)), kRR));
}

void p256_scalar_inverse(bn_word* r, const bn_word* a) {
  // a^(n - 2) in Montgomery form by fixed 4-bit windows over the exponent.
  felem powers[16];
  powers[1] = mont_mul(load(a), kRR);
  powers[0] = mont_mul(felem{1, 0, 0, 0}, kRR);  // R mod n, the Montgomery one
  for (int i = 2; i < 16; ++i) powers[i] = mont_mul(powers[i - 1], powers[1]);
  felem x = powers[0];
  for (int bit = 252; bit >= 0; bit -= 4) {
    if (bit != 252) {
      for (int k = 0; k < 4; ++k) x = mont_mul(x, x);
    }
    const unsigned digit = (kNMinus2[bit / 64] >> (bit % 64)) & 15;
    if (digit != 0) x = mont_mul(x, powers[digit]);
  }
  store(r, mont_mul(x, felem{1, 0, 0, 0}));
}

}  // namespace plx::root::detail
