// DSA verification: v = (g^u1 y^u2 mod p) mod q with u1 = H w, u2 = r w, w = s^-1, all modulo q.
#include "base/signature/bignum.h"
#include "base/signature/signature_verification.h"

namespace plx::root {

using namespace detail;

int dsa_verify(const std::uint8_t* digest, std::size_t digest_length, const std::uint8_t* signature,
               std::size_t signature_length, const verification_key_record& key) {
  if (digest == nullptr || signature == nullptr || key.p == nullptr || key.q == nullptr || key.g == nullptr ||
      key.y == nullptr) {
    return 0;
  }
  bn_word p[kBnWords], q[kBnWords], g[kBnWords], y[kBnWords], h[kBnWords], r[kBnWords], s[kBnWords];
  const std::size_t half = signature_length / 2;
  if (!load_be(p, kBnWords, key.p, key.p_length) || !load_be(q, kBnWords, key.q, key.q_length) ||
      !load_be(g, kBnWords, key.g, key.g_length) || !load_be(y, kBnWords, key.y, key.y_length) ||
      !load_be(h, kBnWords, digest, digest_length) || !load_be(r, kBnWords, signature, half) ||
      !load_be(s, kBnWords, signature + half, signature_length - half)) {
    return 0;
  }
  const std::size_t qn = bn_words(q, kBnWords), pn = bn_words(p, kBnWords);
  if (qn == 0 || pn == 0) return 0;
  if (bn_is_zero(r, kBnWords) || bn_cmp(r, q, kBnWords) >= 0) return 0;
  if (bn_is_zero(s, kBnWords) || bn_cmp(s, q, kBnWords) >= 0) return 0;

  bn_word w[kBnWords] = {}, hq[kBnWords] = {}, u1[kBnWords] = {}, u2[kBnWords] = {};
  if (!mod_inv(w, s, q, qn)) return 0;
  bn_div(nullptr, hq, h, kBnWords, q, qn);  // the whole digest, reduced
  mod_mul(u1, hq, w, q, qn);
  mod_mul(u2, r, w, q, qn);

  bn_word v[kBnWords] = {};
  if (!mod_exp2(v, g, u1, y, u2, p, pn)) {
    bn_word gu[kBnWords] = {}, yu[kBnWords] = {};
    mod_exp(gu, g, u1, p, pn);
    mod_exp(yu, y, u2, p, pn);
    mod_mul(v, gu, yu, p, pn);
  }
  bn_word vq[kBnWords] = {};
  bn_div(nullptr, vq, v, pn, q, qn);
  return bn_cmp(vq, r, kBnWords) == 0 ? 1 : 0;
}

}  // namespace plx::root
