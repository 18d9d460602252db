// Square roots modulo an odd prime, chosen by p mod 8.
#include <algorithm>

#include "base/signature/bignum.h"

namespace plx::root::detail {
namespace {

// (p + k) / d for the small k and d the formulas need: p shifted after adding k.
void shifted(bn_word* r, const bn_word* p, std::size_t n, bn_word add, bn_word subtract, std::size_t shift) {
  bn_word t[kBnWords + 1] = {};
  std::copy(p, p + n, t);
  bn_word k[kBnWords + 1] = {add};
  bn_add(t, t, k, n + 1);
  k[0] = subtract;
  bn_sub(t, t, k, n + 1);
  bn_shr(t, t, n + 1, shift);
  std::copy(t, t + n, r);
}

// V_k of the Lucas sequence with parameters (P, Q) modulo p, by the doubling ladder over the bits of k.
void lucas_v(bn_word* v, const bn_word* P, const bn_word* Q, const bn_word* k, const bn_word* p, std::size_t n) {
  bn_word vh[kBnWords] = {2}, vh1[kBnWords] = {}, qh[kBnWords] = {1}, t[kBnWords], u[kBnWords];
  std::copy(P, P + n, vh1);
  for (std::size_t bit = bn_bit_length(k, n); bit-- > 0;) {
    // V_{2h+1} = V_h V_{h+1} - P Q^h in either case.
    mod_mul(t, vh, vh1, p, n);
    mod_mul(u, P, qh, p, n);
    mod_sub(t, t, u, p, n);
    if (bn_bit(k, bit)) {
      // V_{2h+2} = V_{h+1}^2 - 2 Q^{h+1}; Q^{2h+1}.
      mod_mul(u, qh, Q, p, n);
      mod_mul(vh1, vh1, vh1, p, n);
      mod_sub(vh1, vh1, u, p, n);
      mod_sub(vh1, vh1, u, p, n);
      std::copy(t, t + n, vh);
      mod_mul(qh, qh, u, p, n);
    } else {
      // V_{2h} = V_h^2 - 2 Q^h; Q^{2h}.
      mod_mul(vh, vh, vh, p, n);
      mod_sub(vh, vh, qh, p, n);
      mod_sub(vh, vh, qh, p, n);
      std::copy(t, t + n, vh1);
      mod_mul(qh, qh, qh, p, n);
    }
  }
  std::copy(vh, vh + n, v);
}

}  // namespace

bool mod_sqrt(bn_word* r, const bn_word* c, const bn_word* p, std::size_t n) {
  if (n == 0 || n > kBnWords || (p[0] & 1) == 0) return false;
  bn_word reduced[kBnWords] = {};
  if (!bn_div(nullptr, reduced, c, n, p, n)) return false;
  bn_word e[kBnWords];
  switch (p[0] & 7) {
    case 3:
    case 7:  // c^((p+1)/4)
      shifted(e, p, n, 1, 0, 2);
      mod_exp(r, reduced, e, p, n);
      return true;
    case 5: {  // Atkin: v = (2c)^((p-5)/8), i = 2c v^2, root = c v (i - 1)
      bn_word two_c[kBnWords], v[kBnWords], i[kBnWords], one[kBnWords] = {1};
      mod_add(two_c, reduced, reduced, p, n);
      shifted(e, p, n, 0, 5, 3);
      mod_exp(v, two_c, e, p, n);
      mod_mul(i, v, v, p, n);
      mod_mul(i, i, two_c, p, n);
      mod_sub(i, i, one, p, n);
      mod_mul(v, v, reduced, p, n);
      mod_mul(r, v, i, p, n);
      return true;
    }
    default: {  // p = 1 mod 8: V_((p+1)/2) / 2 for P = 1, 2, ... until it squares back to c
      bn_word half[kBnWords], P[kBnWords] = {}, v[kBnWords], root[kBnWords], check[kBnWords];
      shifted(e, p, n, 1, 0, 1);     // (p + 1) / 2
      std::copy(e, e + n, half);     // also the inverse of 2
      for (bn_word parameter = 1; parameter <= 100; ++parameter) {
        P[0] = parameter;
        lucas_v(v, P, reduced, e, p, n);
        mod_mul(root, v, half, p, n);
        mod_mul(check, root, root, p, n);
        if (bn_cmp(check, reduced, n) == 0) {
          std::copy(root, root + n, r);
          return true;
        }
      }
      return false;
    }
  }
}

}  // namespace plx::root::detail
