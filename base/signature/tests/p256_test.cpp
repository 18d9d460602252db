#include "base/signature/p256.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include "base/signature/p256_field_adx.h"
#include "base/signature/p256_scalar.h"
#include "base/signature/signature_verification.h"
#include "base/signature/tests/bn_oracle.h"

namespace plx::root::detail {
namespace {

using namespace plx::signature_testing;

using point_ptr = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;

const EC_GROUP* group() {
  static const std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> curve(
      EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
  return curve.get();
}

point_ptr new_point() { return point_ptr(EC_POINT_new(group()), EC_POINT_free); }

// u1 G + u2 Q by OpenSSL; a null q leaves out the second term.
point_ptr reference_mul(const words& u1, const EC_POINT* q = nullptr, const words& u2 = {}) {
  point_ptr r = new_point();
  EC_POINT_mul(group(), r.get(), to_bn(u1).get(), q, q ? to_bn(u2).get() : nullptr, bn_ctx());
  return r;
}

// The affine coordinates, or nothing for the point at infinity.
std::optional<std::pair<words, words>> affine_of(const EC_POINT* point) {
  if (EC_POINT_is_at_infinity(group(), point)) return std::nullopt;
  bn_ptr x = new_bn(), y = new_bn();
  EC_POINT_get_affine_coordinates(group(), point, x.get(), y.get(), bn_ctx());
  return std::pair{from_bn(x.get(), 8), from_bn(y.get(), 8)};
}

p256_element element(const words& w) {
  p256_element e;
  std::copy(w.begin(), w.end(), e.begin());
  return e;
}
words words_of(const p256_element& e) { return words(e.begin(), e.end()); }

// An OpenSSL point as ours, with Z = lambda (X and Y scaled to match) when given.
p256_point ours(const EC_POINT* point, const words& lambda = {}) {
  const auto xy = affine_of(point);
  p256_point p{element(xy->first), element(xy->second), {1}};
  if (!lambda.empty()) {
    const p256_element z = element(lambda), zz = p256_sqr(z);
    p = {p256_mul(p.x, zz), p256_mul(p.y, p256_mul(zz, z)), z};
  }
  return p;
}

// Both results as affine points compared, or both at infinity.
void expect_same_point(const p256_point& ours_point, const EC_POINT* theirs) {
  const auto expected = affine_of(theirs);
  p256_element x;
  ASSERT_EQ(p256_affine_x(ours_point, x), expected.has_value());
  if (!expected) return;
  EXPECT_EQ(words_of(x), expected->first);
  // y as Y / Z^3 checks the sign too: Y = y Z^3.
  const p256_element zz = p256_sqr(ours_point.z);
  EXPECT_EQ(words_of(ours_point.y), words_of(p256_mul(element(expected->second), p256_mul(zz, ours_point.z))));
}

words order() { return words(p256().n, p256().n + 8); }
words small(std::uint32_t v) { return {v, 0, 0, 0, 0, 0, 0, 0}; }
words minus(const words& m, std::uint32_t v) {  // m - v, v below m's low word
  words r = m;
  r[0] -= v;
  return r;
}

// n - a mod n.
words negate_mod_n(const words& a) {
  bn_ptr r = new_bn();
  BN_mod_sub(r.get(), to_bn(order()).get(), to_bn(a).get(), to_bn(order()).get(), bn_ctx());
  return from_bn(r.get(), 8);
}
words mul_mod_n(const words& a, const words& b) {
  bn_ptr r = new_bn();
  BN_mod_mul(r.get(), to_bn(a).get(), to_bn(b).get(), to_bn(order()).get(), bn_ctx());
  return from_bn(r.get(), 8);
}

// Scalars where the NAF recoding and the table lookups have their edges: the smallest values, the largest
// digits of either width, runs of ones that carry through whole limbs, values around n and 2^256.
std::vector<words> edge_scalars() {
  const words n = order();
  return {small(0),
          small(1),
          small(2),
          small(127),
          small(255),
          {0, 0, 0, 0, 0, 0, 0, 0x80000000},
          {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0},
          {0x55555555, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA},
          minus(n, 1),
          minus(n, 2),
          words(8, 0xFFFFFFFF)};
}

// The double multiplication with each field arithmetic the processor has.
class P256DoubleMulTest : public ::testing::TestWithParam<p256_arithmetic> {
 protected:
  void SetUp() override {
    if (!p256_has_arithmetic(GetParam())) GTEST_SKIP() << "the processor lacks this arithmetic";
  }
  p256_point double_mul(const words& u1, const words& u2, const p256_point& q) const {
    return p256_double_mul(u1.data(), u2.data(), q, GetParam());
  }
};

TEST_P(P256DoubleMulTest, AgreesWithOpenSsl) {
  std::mt19937 rng(43);
  const words n = order();
  const std::vector<words> edges = edge_scalars();
  struct public_point {
    const char* name;
    point_ptr point;
    words lambda;  // Z of our copy; empty for Z = 1
  };
  std::vector<public_point> points;
  points.push_back({"random", reference_mul(random_below(rng, n)), {}});
  points.push_back({"random, Z != 1", reference_mul(random_below(rng, n)), random_below(rng, n)});
  points.push_back({"-G", reference_mul(minus(n, 1)), {}});
  points.push_back({"2G", reference_mul(small(2)), {}});
  for (const auto& q : points) {
    SCOPED_TRACE(q.name);
    const p256_point ours_q = ours(q.point.get(), q.lambda);
    std::vector<std::pair<words, words>> pairs;
    for (const words& a : edges) {
      pairs.push_back({a, random_below(rng, n)});
      pairs.push_back({random_below(rng, n), a});
      pairs.push_back({a, edges[rng() % edges.size()]});
    }
    for (int i = 0; i < 8; ++i) pairs.push_back({random_below(rng, n), random_below(rng, n)});
    for (const auto& [u1, u2] : pairs) {
      expect_same_point(double_mul(u1, u2, ours_q), reference_mul(u1, q.point.get(), u2).get());
    }
  }
}

// u1 G = -u2 Q: the sum is the point at infinity, and partial sums on the way meet table entries.
TEST_P(P256DoubleMulTest, OppositeTermsGiveInfinity) {
  std::mt19937 rng(44);
  const words n = order();
  for (const words& k : {small(1), small(3), minus(n, 1), random_below(rng, n), random_below(rng, n)}) {
    const point_ptr q = reference_mul(k);
    for (const words& u2 : {small(1), small(5), minus(n, 1), random_below(rng, n)}) {
      const words u1 = negate_mod_n(mul_mod_n(u2, k));
      p256_element x;
      EXPECT_FALSE(p256_affine_x(double_mul(u1, u2, ours(q.get())), x));
    }
  }
}

// With Q = G every table entry i G + j Q with i = j is a doubling inside the addition, and u1 + u2 = n gives
// the point at infinity.
TEST_P(P256DoubleMulTest, QEqualToG) {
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
    const auto expected = affine_of(reference_mul(from_bn(k.get(), 9)).get());
    p256_element x;
    const bool finite = p256_affine_x(double_mul(u1, u2, g), x);
    ASSERT_EQ(finite, expected.has_value());
    if (finite) {
      EXPECT_EQ(words_of(x), expected->first);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(P256, P256DoubleMulTest,
                         ::testing::Values(p256_arithmetic::portable, p256_arithmetic::bmi2_adx),
                         [](const auto& info) {
                           return info.param == p256_arithmetic::portable ? "Portable" : "Bmi2Adx";
                         });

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

// Residues next to the limb boundaries of the modulus and where the final subtraction is or is not needed.
std::vector<words> edge_residues(const words& m, std::mt19937& rng) {
  std::vector<words> values = {small(0), small(1), small(2), minus(m, 1), minus(m, 2),
                               {0, 0, 0, 0, 0, 0, 0, 0x80000000}, {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    words extreme = random_words(rng, 8, true);
    values.push_back(bn_cmp(extreme.data(), m.data(), 8) < 0 ? extreme : random_below(rng, m));
  }
  return values;
}

using reference_op = std::function<void(BIGNUM*, const BIGNUM*, const BIGNUM*, const BIGNUM*)>;

words reference_result(const reference_op& op, const words& a, const words& b, const words& m) {
  bn_ptr r = new_bn();
  op(r.get(), to_bn(a).get(), to_bn(b).get(), to_bn(m).get());
  return from_bn(r.get(), 8);
}

TEST(P256Test, FieldOperationsAgreeWithOpenSsl) {
  std::mt19937 rng(45);
  const words p(p256().p, p256().p + 8);
  struct operation {
    const char* name;
    std::function<p256_element(const p256_element&, const p256_element&)> ours;
    reference_op theirs;
  } operations[] = {
      {"mul", [](auto& a, auto& b) { return p256_mul(a, b); },
       [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, const BIGNUM* m) { BN_mod_mul(r, a, b, m, bn_ctx()); }},
      {"sqr", [](auto& a, auto&) { return p256_sqr(a); },
       [](BIGNUM* r, const BIGNUM* a, const BIGNUM*, const BIGNUM* m) { BN_mod_sqr(r, a, m, bn_ctx()); }},
      {"add", [](auto& a, auto& b) { return p256_add(a, b); },
       [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, const BIGNUM* m) { BN_mod_add(r, a, b, m, bn_ctx()); }},
      {"sub", [](auto& a, auto& b) { return p256_sub(a, b); },
       [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, const BIGNUM* m) { BN_mod_sub(r, a, b, m, bn_ctx()); }},
  };
  std::vector<operation> all(std::begin(operations), std::end(operations));
  if (p256_field::adx_available()) {
    // Plain values through the Montgomery product: a b R^-1, then times R^2 R^-1.
    all.push_back({"mul with BMI2 and ADX",
                   [](auto& a, auto& b) {
                     p256_field::felem x, y;
                     std::memcpy(x.data(), a.data(), 32);
                     std::memcpy(y.data(), b.data(), 32);
                     const p256_field::felem r = p256_field::mul_adx(p256_field::mul_adx(x, y), p256_field::kRR);
                     p256_element e;
                     std::memcpy(e.data(), r.data(), 32);
                     return e;
                   },
                   operations[0].theirs});
  }
  const std::vector<words> values = edge_residues(p, rng);
  for (const auto& op : all) {
    for (const words& a : values) {
      for (const words& b : values) {
        EXPECT_EQ(words_of(op.ours(element(a), element(b))), reference_result(op.theirs, a, b, p)) << op.name;
      }
    }
  }
}

TEST(P256Test, OrderArithmeticAgreesWithOpenSsl) {
  std::mt19937 rng(46);
  const words n = order();
  const std::vector<words> values = edge_residues(n, rng);
  for (const words& a : values) {
    for (const words& b : values) {
      words product(8);
      p256_scalar_mul(product.data(), a.data(), b.data());
      EXPECT_EQ(product, mul_mod_n(a, b));
    }
    words inverse(8);
    p256_scalar_inverse(inverse.data(), a.data());
    if (bn_is_zero(a.data(), 8)) {
      EXPECT_EQ(inverse, small(0));
    } else {
      bn_ptr expected(BN_mod_inverse(nullptr, to_bn(a).get(), to_bn(n).get(), bn_ctx()));
      EXPECT_EQ(inverse, from_bn(expected.get(), 8));
    }
  }
}

// A point whose x lies in [n, p): the smallest such x on the curve.
point_ptr point_with_x_beyond_n() {
  bn_ptr x = to_bn(order());
  point_ptr point = new_point();
  while (!EC_POINT_set_compressed_coordinates(group(), point.get(), x.get(), 0, bn_ctx())) {
    BN_add_word(x.get(), 1);
  }
  return point;
}

// x mod n = r through X = r Z^2 or, for x >= n, X = (r + n) Z^2; r one off matches neither.
TEST(P256Test, XModNComparesWithoutInverting) {
  std::mt19937 rng(47);
  const words n = order();
  const point_ptr beyond = point_with_x_beyond_n();
  struct point_case {
    const char* name;
    const EC_POINT* point;
  };
  const point_ptr random_point = reference_mul(random_below(rng, n));
  for (const point_case& c : {point_case{"x < n", random_point.get()}, point_case{"x >= n", beyond.get()}}) {
    SCOPED_TRACE(c.name);
    const words x = affine_of(c.point)->first;
    bn_ptr r = new_bn();
    BN_nnmod(r.get(), to_bn(x).get(), to_bn(n).get(), bn_ctx());
    const words r_words = from_bn(r.get(), 8);
    words r_plus_one = r_words;
    r_plus_one[0] += 1;
    for (const words& lambda : {words{}, random_below(rng, n)}) {
      const p256_point ours_point = ours(c.point, lambda);
      EXPECT_TRUE(p256_x_mod_n_equals(ours_point, r_words.data()));
      EXPECT_FALSE(p256_x_mod_n_equals(ours_point, r_plus_one.data()));
    }
  }
  EXPECT_FALSE(p256_x_mod_n_equals(p256_point{}, small(0).data()));
}

// A signature whose R has x >= n, so that r = x - n: the public key is chosen to make u1 G + u2 Q that
// point, Q = (s R - e G) / r.
TEST(P256Test, SignatureWithXBeyondTheOrderVerifies) {
  std::mt19937 rng(48);
  const words n = order();
  const point_ptr big_r = point_with_x_beyond_n();
  bn_ptr r = new_bn();
  BN_sub(r.get(), to_bn(affine_of(big_r.get())->first).get(), to_bn(n).get());
  const words r_words = from_bn(r.get(), 8), s = random_below(rng, n), e = random_below(rng, n);
  bn_ptr r_inverse(BN_mod_inverse(nullptr, r.get(), to_bn(n).get(), bn_ctx()));
  const words w = from_bn(r_inverse.get(), 8);
  const point_ptr q = reference_mul(negate_mod_n(mul_mod_n(e, w)), big_r.get(), mul_mod_n(s, w));
  const auto q_xy = affine_of(q.get());

  auto big_endian = [](const words& v) {
    std::vector<std::uint8_t> out(32);
    for (int i = 0; i < 32; ++i) out[31 - i] = static_cast<std::uint8_t>(v[i / 4] >> (8 * (i % 4)));
    return out;
  };
  std::vector<std::uint8_t> key = {4};
  for (const words* part : {&q_xy->first, &q_xy->second}) {
    const auto b = big_endian(*part);
    key.insert(key.end(), b.begin(), b.end());
  }
  const std::vector<std::uint8_t> digest = big_endian(e);
  auto verify = [&](const words& r_value) {
    std::vector<std::uint8_t> signature = big_endian(r_value);
    const auto s_bytes = big_endian(s);
    signature.insert(signature.end(), s_bytes.begin(), s_bytes.end());
    return ecdsa_p256_verify(key.data(), key.size(), digest.data(), digest.size(), signature.data());
  };
  EXPECT_EQ(verify(r_words), kEcdsaValid);
  words r_plus_one = r_words;
  r_plus_one[0] += 1;
  EXPECT_EQ(verify(r_plus_one), kEcdsaInvalid);
}

}  // namespace
}  // namespace plx::root::detail
