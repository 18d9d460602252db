#include "base/signature/bignum.h"

#include <gtest/gtest.h>

#include "base/signature/tests/bn_oracle.h"
#include "base/signature/tests/signature_test_support.h"

namespace plx::root::detail {
namespace {

using namespace plx::signature_testing;

TEST(BignumTest, LoadBigEndianFitsOrFails) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  words out(2, 0xAAAAAAAA);
  ASSERT_TRUE(load_be(out.data(), 2, bytes, sizeof bytes));
  EXPECT_EQ(out, (words{0x02030405, 0x01}));
  std::vector<std::uint8_t> too_long(9, 0);  // leading zeros do not make it fit
  words kept = {7, 8};
  EXPECT_FALSE(load_be(kept.data(), 2, too_long.data(), too_long.size()));
  EXPECT_EQ(kept, (words{7, 8}));
  std::vector<std::uint8_t> exact(516, 0xFF);
  words big(kBnWords);
  EXPECT_TRUE(load_be(big.data(), kBnWords, exact.data(), exact.size()));
  exact.push_back(0);
  EXPECT_FALSE(load_be(big.data(), kBnWords, exact.data(), exact.size()));
}

TEST(BignumTest, ShiftsProductsAndCarriesAgreeWithReference) {
  std::mt19937 rng(3);
  for (std::size_t n : {1, 3, 8, 9, 64, 129}) {
    for (int round = 0; round < 10; ++round) {
      const words a = random_words(rng, n, round % 2 == 1), b = random_words(rng, n, round % 3 == 1);
      bn_ptr ba = to_bn(a), bb = to_bn(b), expected = new_bn();

      words product(2 * n), square(2 * n);
      bn_mul(product.data(), a.data(), b.data(), n);
      BN_mul(expected.get(), ba.get(), bb.get(), bn_ctx());
      ASSERT_EQ(product, from_bn(expected.get(), 2 * n)) << "mul n=" << n;
      bn_sqr(square.data(), a.data(), n);
      BN_sqr(expected.get(), ba.get(), bn_ctx());
      ASSERT_EQ(square, from_bn(expected.get(), 2 * n)) << "sqr n=" << n;

      words sum(n);
      const std::uint32_t carry = bn_add(sum.data(), a.data(), b.data(), n);
      BN_add(expected.get(), ba.get(), bb.get());
      ASSERT_EQ(sum, from_bn(expected.get(), n));
      ASSERT_EQ(carry, BN_is_bit_set(expected.get(), static_cast<int>(32 * n)) ? 1u : 0u);
      words difference(n);
      const std::uint32_t borrow = bn_sub(difference.data(), a.data(), b.data(), n);
      ASSERT_EQ(bn_add(difference.data(), difference.data(), b.data(), n), borrow);  // wraps back
      ASSERT_EQ(difference, a);
      ASSERT_EQ(borrow, BN_cmp(ba.get(), bb.get()) < 0 ? 1u : 0u);

      for (std::size_t bits : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32},
                               std::size_t{33}, 32 * n - 1, 32 * n + 5}) {
        words left(n), right(n);
        bn_shl(left.data(), a.data(), n, bits);
        bn_shr(right.data(), a.data(), n, bits);
        BN_lshift(expected.get(), ba.get(), static_cast<int>(bits));
        ASSERT_EQ(left, from_bn(expected.get(), n)) << "shl " << bits;
        BN_rshift(expected.get(), ba.get(), static_cast<int>(bits));
        ASSERT_EQ(right, from_bn(expected.get(), n)) << "shr " << bits;
      }
    }
  }
  words ones = {0xFFFFFFFF, 0xFFFFFFFF};
  EXPECT_EQ(bn_inc(ones.data(), 2), 1u);
  EXPECT_EQ(ones, (words{0, 0}));
  EXPECT_EQ(bn_dec(ones.data(), 2), 1u);
  EXPECT_EQ(ones, (words{0xFFFFFFFF, 0xFFFFFFFF}));
}

// Dividends longer, as long and shorter than the divisor; divisors of one word, with the top word all ones
// (no normalising shift) or 1 (the largest shift).
TEST(BignumTest, DivisionAgreesWithReference) {
  std::mt19937 rng(5);
  struct shape {
    std::size_t an, dn;
  };
  for (const shape s : {shape{2, 1}, shape{9, 1}, shape{18, 9}, shape{16, 8}, shape{8, 8}, shape{5, 9},
                        shape{129, 64}, shape{258, 129}, shape{259, 129}}) {
    for (int round = 0; round < 12; ++round) {
      const words a = random_words(rng, s.an, round % 2 == 1);
      words d = random_words(rng, s.dn, round % 3 == 1);
      if (round % 4 == 0) d.back() = 0xFFFFFFFF;
      if (round % 4 == 1) d.back() = 1;
      if (round % 4 == 2) d.back() = 0x80000000;
      words q(s.an, 0x5A5A5A5A), r(s.dn, 0x5A5A5A5A);
      ASSERT_TRUE(bn_div(q.data(), r.data(), a.data(), s.an, d.data(), s.dn));
      bn_ptr bq = new_bn(), br = new_bn();
      BN_div(bq.get(), br.get(), to_bn(a).get(), to_bn(d).get(), bn_ctx());
      ASSERT_EQ(q, from_bn(bq.get(), s.an)) << s.an << "/" << s.dn << " round " << round;
      ASSERT_EQ(r, from_bn(br.get(), s.dn)) << s.an << "/" << s.dn << " round " << round;
      words only_r(s.dn);
      ASSERT_TRUE(divmod(nullptr, only_r.data(), a.data(), s.an, d.data(), s.dn));
      ASSERT_EQ(only_r, r);
    }
  }
  words a = {1, 2}, zero = {0, 0}, q = {9, 9};
  EXPECT_FALSE(bn_div(q.data(), nullptr, a.data(), 2, zero.data(), 2));
  EXPECT_EQ(q, (words{9, 9}));
}

TEST(BignumTest, ModularOperationsAgreeWithReference) {
  std::mt19937 rng(9);
  for (std::size_t n : {1, 2, 8, 9, 32, 64}) {
    for (int round = 0; round < 6; ++round) {
      words m = random_words(rng, n);
      m.back() |= 0x80000000;
      if (round % 2 == 0) m[0] |= 1;  // odd and even moduli
      const words a = random_below(rng, m), b = random_below(rng, m), e = random_words(rng, n);
      bn_ptr bm = to_bn(m), ba = to_bn(a), bb = to_bn(b), expected = new_bn();
      words r(n);

      mod_add(r.data(), a.data(), b.data(), m.data(), n);
      BN_mod_add(expected.get(), ba.get(), bb.get(), bm.get(), bn_ctx());
      ASSERT_EQ(r, from_bn(expected.get(), n));
      mod_sub(r.data(), a.data(), b.data(), m.data(), n);
      BN_mod_sub(expected.get(), ba.get(), bb.get(), bm.get(), bn_ctx());
      ASSERT_EQ(r, from_bn(expected.get(), n));
      mod_mul(r.data(), a.data(), b.data(), m.data(), n);
      BN_mod_mul(expected.get(), ba.get(), bb.get(), bm.get(), bn_ctx());
      ASSERT_EQ(r, from_bn(expected.get(), n));
      mod_exp(r.data(), a.data(), e.data(), m.data(), n);
      BN_mod_exp(expected.get(), ba.get(), to_bn(e).get(), bm.get(), bn_ctx());
      ASSERT_EQ(r, from_bn(expected.get(), n)) << "mod_exp n=" << n;

      bn_ptr inverse(BN_mod_inverse(nullptr, ba.get(), bm.get(), bn_ctx()));
      words inv(n, 0x77777777);
      const bool invertible = mod_inv(inv.data(), a.data(), m.data(), n);
      ASSERT_EQ(invertible, inverse != nullptr) << "n=" << n << " round " << round;
      if (invertible) {
        ASSERT_EQ(inv, from_bn(inverse.get(), n));
      }
    }
  }
  words m = {12}, a = {8}, r = {0};
  EXPECT_FALSE(mod_inv(r.data(), a.data(), m.data(), 1));  // gcd 4
  a = {0};
  EXPECT_FALSE(mod_inv(r.data(), a.data(), m.data(), 1));
}

class ModExp2Test : public ::testing::Test {
 protected:
  scoped_allocation_hooks hooks_;
};

// g^a y^b mod m for exponents of every window width (1 to 6 bits), zero exponents and DSA-sized moduli.
TEST_F(ModExp2Test, AgreesWithReference) {
  std::mt19937 rng(13);
  for (std::size_t n : {1, 2, 5, 32, 64}) {
    for (std::size_t exponent_words : {1, 3, 8, 24}) {
      if (exponent_words > n) continue;
      words m = random_words(rng, n);
      m[0] |= 1;
      m.back() |= 0x80000000;
      const words g = random_below(rng, m), y = random_below(rng, m);
      words a(n), b(n);
      const words ra = random_words(rng, exponent_words), rb = random_words(rng, exponent_words);
      std::copy(ra.begin(), ra.end(), a.begin());
      std::copy(rb.begin(), rb.end(), b.begin());
      a[0] &= 0xFFFFFF00 | (rng() & 1);  // also small and zero low bits
      if (exponent_words == 1) b[0] &= 0xFFFF;
      words r(n);
      ASSERT_TRUE(mod_exp2(r.data(), g.data(), a.data(), y.data(), b.data(), m.data(), n));
      bn_ptr bm = to_bn(m), t1 = new_bn(), t2 = new_bn();
      BN_mod_exp(t1.get(), to_bn(g).get(), to_bn(a).get(), bm.get(), bn_ctx());
      BN_mod_exp(t2.get(), to_bn(y).get(), to_bn(b).get(), bm.get(), bn_ctx());
      BN_mod_mul(t1.get(), t1.get(), t2.get(), bm.get(), bn_ctx());
      ASSERT_EQ(r, from_bn(t1.get(), n)) << "n=" << n << " exponent words " << exponent_words;

      words zero(n, 0);
      ASSERT_TRUE(mod_exp2(r.data(), g.data(), zero.data(), y.data(), zero.data(), m.data(), n));
      words one(n, 0);
      one[0] = 1;
      ASSERT_EQ(r, one);
      ASSERT_TRUE(mod_exp2(r.data(), g.data(), zero.data(), y.data(), b.data(), m.data(), n));
      BN_mod_exp(t2.get(), to_bn(y).get(), to_bn(b).get(), bm.get(), bn_ctx());
      ASSERT_EQ(r, from_bn(t2.get(), n));
    }
  }
}

TEST_F(ModExp2Test, ReportsFailureForEvenModulusOrMissingHooks) {
  words m = {0x10, 1}, g = {3, 0}, a = {5, 0}, r = {9, 9};
  EXPECT_FALSE(mod_exp2(r.data(), g.data(), a.data(), g.data(), a.data(), m.data(), 2));
  m[0] = 0x11;
  AllocationHooks.allocate = nullptr;
  EXPECT_FALSE(mod_exp2(r.data(), g.data(), a.data(), g.data(), a.data(), m.data(), 2));
  AllocationHooks.allocate = [](std::size_t) -> void* { return nullptr; };
  EXPECT_FALSE(mod_exp2(r.data(), g.data(), a.data(), g.data(), a.data(), m.data(), 2));
}

// One prime of each residue class modulo 8 that picks a method; every root squares back to its square.
TEST(BignumTest, SquareRootsByPrimeClass) {
  std::mt19937 rng(17);
  for (unsigned residue : {3u, 7u, 5u, 1u}) {
    bn_ptr prime = new_bn(), add = new_bn(), rem = new_bn();
    BN_set_word(add.get(), 8);
    BN_set_word(rem.get(), residue);
    ASSERT_TRUE(BN_generate_prime_ex(prime.get(), 192, 0, add.get(), rem.get(), nullptr));
    const words p = from_bn(prime.get(), 6);
    for (int round = 0; round < 5; ++round) {
      const words x = random_below(rng, p);
      words c(6), root(6), back(6);
      mod_mul(c.data(), x.data(), x.data(), p.data(), 6);
      ASSERT_TRUE(mod_sqrt(root.data(), c.data(), p.data(), 6)) << "p = " << residue << " mod 8";
      mod_mul(back.data(), root.data(), root.data(), p.data(), 6);
      ASSERT_EQ(back, c) << "p = " << residue << " mod 8";
    }
  }
}

}  // namespace
}  // namespace plx::root::detail
