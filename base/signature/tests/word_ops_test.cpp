#include "base/signature/word_ops.h"

#include <gtest/gtest.h>

#include "base/signature/tests/bn_oracle.h"

namespace plx::root::detail {
namespace {

using namespace plx::signature_testing;

struct row_case {
  const char* name;
  words r, a;
  std::uint32_t w;
  words expected;
  std::uint32_t carry;
};

TEST(WordOpsTest, RowEdgeCases) {
  const row_case add_cases[] = {
      {"zero multiplier leaves r", {5, 6, 7}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0, {5, 6, 7}, 0},
      {"all ones never overflows", {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}, 0xFFFFFFFF,
       {0, 0xFFFFFFFF}, 0xFFFFFFFF},
  };
  for (const auto& c : add_cases) {
    words r = c.r;
    EXPECT_EQ(words_mul_add(r.data(), c.w, c.a.data(), r.size()), c.carry) << c.name;
    EXPECT_EQ(r, c.expected) << c.name;
  }
  const row_case sub_cases[] = {
      {"one borrowed", {0}, {1}, 1, {0xFFFFFFFF}, 1},
      {"a whole word borrowed", {0}, {0xFFFFFFFF}, 0xFFFFFFFF, {0xFFFFFFFF}, 0xFFFFFFFF},
  };
  for (const auto& c : sub_cases) {
    words r = c.r;
    EXPECT_EQ(words_mul_sub(r.data(), c.w, c.a.data(), r.size()), c.carry) << c.name;
    EXPECT_EQ(r, c.expected) << c.name;
  }
}

// Against OpenSSL, for lengths around the eight-word passes: r + w*a = r' + carry * 2^(32n) and
// r - w*a = r' - borrow * 2^(32n).
TEST(WordOpsTest, RowsAgreeWithReference) {
  std::mt19937 rng(7);
  for (std::size_t n : {1, 2, 7, 8, 9, 15, 16, 17, 33, 64}) {
    for (int round = 0; round < 40; ++round) {
      const bool extreme = round % 2 == 1;
      const words r = random_words(rng, n, extreme), a = random_words(rng, n, extreme);
      const std::uint32_t w = round % 4 == 3 ? 0xFFFFFFFF : rng();
      bn_ptr top = new_bn();
      BN_set_bit(top.get(), static_cast<int>(32 * n));
      bn_ptr wa = to_bn(a);
      BN_mul_word(wa.get(), w);

      words sum = r;
      const std::uint32_t carry = words_mul_add(sum.data(), w, a.data(), n);
      bn_ptr expected = to_bn(r), got = to_bn(sum), high = new_bn();
      BN_add(expected.get(), expected.get(), wa.get());
      BN_set_word(high.get(), carry);
      BN_mul(high.get(), high.get(), top.get(), bn_ctx());
      BN_add(got.get(), got.get(), high.get());
      ASSERT_EQ(BN_cmp(got.get(), expected.get()), 0) << "mul_add n=" << n << " round " << round;

      words difference = r;
      const std::uint32_t borrow = words_mul_sub(difference.data(), w, a.data(), n);
      expected = to_bn(r);
      BN_sub(expected.get(), expected.get(), wa.get());
      got = to_bn(difference);
      BN_set_word(high.get(), borrow);
      BN_mul(high.get(), high.get(), top.get(), bn_ctx());
      BN_sub(got.get(), got.get(), high.get());
      ASSERT_EQ(BN_cmp(got.get(), expected.get()), 0) << "mul_sub n=" << n << " round " << round;
    }
  }
}

std::uint32_t negated_inverse(std::uint32_t m0) {
  std::uint32_t x = m0;
  for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
  return 0u - x;
}

TEST(WordOpsTest, MontgomeryBelowFourWordsIsLeftToTheCaller) {
  words r = {1, 2, 3}, a = {4, 5, 6}, m = {0xFFFFFFF1, 7, 9};
  const std::uint32_t k = negated_inverse(m[0]);
  EXPECT_EQ(words_mont_mul(r.data(), a.data(), a.data(), m.data(), &k, 3), 0);
  EXPECT_EQ(r, (words{1, 2, 3}));
}

// a * b * 2^(-32n) mod m for odd and even lengths (the even ones run in 64-bit limbs), fully reduced, also
// in place and with m's top word all ones or small.
TEST(WordOpsTest, MontgomeryAgreesWithReference) {
  std::mt19937 rng(11);
  for (std::size_t n : {4, 5, 8, 9, 31, 32, 64, 65, 129}) {
    for (int round = 0; round < 12; ++round) {
      words m = random_words(rng, n, round % 3 == 2);
      m[0] |= 1;
      m[n - 1] = round % 2 == 0 ? 0xFFFFFFFF : (m[n - 1] | 1);
      const words a = random_below(rng, m), b = round % 4 == 1 ? a : random_below(rng, m);
      const std::uint32_t k = negated_inverse(m[0]);
      words r(n, 0xDEADBEEF);
      ASSERT_EQ(words_mont_mul(r.data(), a.data(), b.data(), m.data(), &k, n), 1);

      bn_ptr bm = to_bn(m), expected = new_bn(), rinv = new_bn(), R = new_bn();
      BN_set_bit(R.get(), static_cast<int>(32 * n));
      BN_mod_inverse(rinv.get(), R.get(), bm.get(), bn_ctx());
      BN_mod_mul(expected.get(), to_bn(a).get(), to_bn(b).get(), bm.get(), bn_ctx());
      BN_mod_mul(expected.get(), expected.get(), rinv.get(), bm.get(), bn_ctx());
      ASSERT_EQ(r, from_bn(expected.get(), n)) << "n=" << n << " round " << round;

      words in_place = a;
      words_mont_mul(in_place.data(), in_place.data(), b.data(), m.data(), &k, n);
      ASSERT_EQ(in_place, r);

      // One operand given twice takes the squaring path.
      words squared(n);
      words_mont_mul(squared.data(), a.data(), a.data(), m.data(), &k, n);
      BN_mod_mul(expected.get(), to_bn(a).get(), to_bn(a).get(), bm.get(), bn_ctx());
      BN_mod_mul(expected.get(), expected.get(), rinv.get(), bm.get(), bn_ctx());
      ASSERT_EQ(squared, from_bn(expected.get(), n)) << "square n=" << n << " round " << round;
    }
  }
}

}  // namespace
}  // namespace plx::root::detail
