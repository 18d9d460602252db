// ECDSA verification over P-256.
#include <algorithm>
#include <bit>

#include "base/signature/bignum.h"
#include "base/signature/p256.h"
#include "base/signature/p256_scalar.h"
#include "base/signature/signature_verification.h"

namespace plx::root {

using namespace detail;

namespace {

p256_element element(const std::uint8_t* bytes, std::size_t length) {
  bn_word words[8];
  load_be(words, 8, bytes, std::min<std::size_t>(length, 32));
  p256_element e;
  std::copy(words, words + 8, e.begin());
  return e;
}

// The public point from its encoding; false for a key that is too short or not a point of the curve.
bool decode_point(const std::uint8_t* key, std::size_t length, p256_point& point) {
  if (key == nullptr || length < 4) return false;
  p256_element x{}, y{};
  switch (key[0]) {
    case 2:
    case 3: {
      x = element(key + 1, length - 1);
      // y = sqrt(x^3 - 3x + b), then the root whose low bit matches the prefix.
      const p256_context& curve = p256();
      const p256_element x3 = p256_mul(p256_sqr(x), x);
      p256_element b;
      std::copy(curve.b, curve.b + 8, b.begin());
      const p256_element c = p256_add(p256_sub(x3, p256_add(p256_add(x, x), x)), b);
      bn_word c9[kP256Words] = {}, root[kP256Words] = {};
      std::copy(c.begin(), c.end(), c9);
      if (!mod_sqrt(root, c9, curve.p, 8)) return false;
      std::copy(root, root + 8, y.begin());
      if ((y[0] & 1) != (key[0] & 1)) y = p256_sub(p256_element{}, y);
      break;
    }
    case 4:
      if (length < 65) return false;
      x = element(key + 1, 32);
      y = element(key + 33, 32);
      break;
    default:  // X || Y without a prefix
      if (length >= 64) {
        x = element(key, 32);
        y = element(key + 32, 32);
      } else if (length > 32) {
        x = element(key, 32);
        y = element(key + 32, length - 32);
      } else {
        x = element(key, length);
      }
      break;
  }
  // A point off the curve would turn the arithmetic into that of another curve.
  if (!p256_on_curve(x, y)) return false;
  point = {x, y, {1}};
  return true;
}

// The digest as an integer, shifted right by the bits it has beyond n's 256, then reduced below n once.
void digest_integer(bn_word* e, const std::uint8_t* digest, std::size_t length, const bn_word* n) {
  while (length > 0 && *digest == 0) {
    ++digest;
    --length;
  }
  std::fill(e, e + kP256Words, 0u);
  if (length <= 32) {
    load_be(e, kP256Words, digest, length);
  } else {
    // The top 33 bytes hold the top 256 bits and up to 8 more; the bits of the rest are shifted out anyway.
    load_be(e, kP256Words, digest, 33);
    const std::size_t bits = 8 * length - (8 - std::bit_width(digest[0]));
    bn_shr(e, e, kP256Words, 8 * 33 - 256 - (8 * length - bits));
  }
  if (bn_cmp(e, n, kP256Words) >= 0) bn_sub(e, e, n, kP256Words);
}

}  // namespace

int ecdsa_p256_verify(const std::uint8_t* public_key, std::size_t key_length, const std::uint8_t* digest,
                      std::size_t digest_length, const std::uint8_t* signature) {
  p256_point q;
  if (!decode_point(public_key, key_length, q) || signature == nullptr || (digest == nullptr && digest_length)) {
    return kEcdsaBadKey;
  }
  const p256_context& curve = p256();
  bn_word r[kP256Words], s[kP256Words];
  load_be(r, kP256Words, signature, 32);
  load_be(s, kP256Words, signature + 32, 32);
  if (bn_cmp(r, curve.n, kP256Words) >= 0) return kEcdsaRTooLarge;
  if (bn_is_zero(r, kP256Words)) return kEcdsaRZero;
  if (bn_cmp(s, curve.n, kP256Words) >= 0) return kEcdsaSTooLarge;
  if (bn_is_zero(s, kP256Words)) return kEcdsaSZero;

  bn_word e[kP256Words], w[kP256Words] = {}, u1[kP256Words] = {}, u2[kP256Words] = {};
  digest_integer(e, digest, digest_length, curve.n);
  p256_scalar_inverse(w, s);  // s is non-zero and below the prime n
  p256_scalar_mul(u1, e, w);
  p256_scalar_mul(u2, r, w);
  return p256_x_mod_n_equals(p256_double_mul(u1, u2, q), r) ? kEcdsaValid : kEcdsaInvalid;
}

}  // namespace plx::root
