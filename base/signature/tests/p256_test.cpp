#include "base/signature/p256.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <optional>
#include <random>

#include "base/signature/tests/bn_oracle.h"

namespace plx::root::detail {
namespace {

using namespace plx::signature_testing;

// x of k G by OpenSSL, or nothing for the point at infinity.
std::optional<words> reference_x(const BIGNUM* k) {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                            EC_GROUP_free);
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
  EC_POINT_mul(group.get(), point.get(), k, nullptr, nullptr, bn_ctx());
  if (EC_POINT_is_at_infinity(group.get(), point.get())) return std::nullopt;
  bn_ptr x = new_bn();
  EC_POINT_get_affine_coordinates(group.get(), point.get(), x.get(), nullptr, bn_ctx());
  return from_bn(x.get(), 8);
}

// With Q = G every table entry i G + j Q with i = j is a doubling inside the addition, and u1 + u2 = n gives
// the point at infinity.
TEST(P256Test, DoubleMultiplicationWithQEqualToG) {
  const p256_context& curve = p256();
  const p256_point g = curve.g;
  const words n(curve.n, curve.n + 8);
  std::mt19937 rng(41);
  struct pair {
    words u1, u2;
  };
  std::vector<pair> pairs = {{{1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
                             {{3, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0}},
                             {{0, 0, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0}}};
  words n_minus_one = n;
  n_minus_one[0] -= 1;
  pairs.push_back({n_minus_one, {1, 0, 0, 0, 0, 0, 0, 0}});  // n G: infinity
  pairs.push_back({n_minus_one, {2, 0, 0, 0, 0, 0, 0, 0}});  // (n + 1) G = G
  for (int i = 0; i < 6; ++i) {
    words u1 = random_below(rng, n);
    pairs.push_back({u1, i % 2 ? u1 : random_below(rng, n)});
  }
  for (const auto& [u1, u2] : pairs) {
    bn_ptr k = new_bn();
    BN_add(k.get(), to_bn(u1).get(), to_bn(u2).get());
    const auto expected = reference_x(k.get());
    p256_element x;
    const bool finite = p256_affine_x(p256_double_mul(u1.data(), u2.data(), g), x);
    ASSERT_EQ(finite, expected.has_value());
    if (finite) {
      EXPECT_EQ(words(x.begin(), x.end()), *expected);
    }
  }
}

TEST(P256Test, FieldProductsAgreeWithDivision) {
  const p256_context& curve = p256();
  const words p(curve.p, curve.p + 8);
  std::mt19937 rng(42);
  for (int round = 0; round < 2000; ++round) {
    words a = round % 5 == 0 ? random_words(rng, 8, true) : random_below(rng, p);
    words b = round % 7 == 0 ? words(p) : random_below(rng, p);
    if (bn_cmp(a.data(), p.data(), 8) >= 0) a = random_below(rng, p);
    if (round % 7 == 0) b[0] -= 1;  // p - 1
    p256_element ea, eb;
    std::copy(a.begin(), a.end(), ea.begin());
    std::copy(b.begin(), b.end(), eb.begin());
    const p256_element product = p256_mul(ea, eb);
    words expected(8);
    mod_mul(expected.data(), a.data(), b.data(), p.data(), 8);
    ASSERT_EQ(words(product.begin(), product.end()), expected) << round;
  }
}

}  // namespace
}  // namespace plx::root::detail
