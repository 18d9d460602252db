// Arithmetic modulo the P-256 group order n, for the scalars of ECDSA verification: Montgomery products over
// four 64-bit limbs, and the inverse by Fermat's little theorem (n is prime). Operands are 8-word values
// below n (bn_word order, least significant first); results are below n too.
//
// Pure functions on the caller's arrays: any number of threads may call them at once.
#pragma once

#include "base/signature/bignum.h"

namespace plx::root::detail {

// r = a * b mod n; r may be a or b.
void p256_scalar_mul(bn_word* r, const bn_word* a, const bn_word* b);
// r = a^-1 mod n, and 0 for a = 0; r may be a.
void p256_scalar_inverse(bn_word* r, const bn_word* a);

}  // namespace plx::root::detail
