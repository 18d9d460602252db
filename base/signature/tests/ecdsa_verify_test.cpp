#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>

#include "base/signature/signature_verification.h"
#include "base/signature/tests/signature_test_support.h"
#include "tests/keys/test_signer.h"

namespace plx::root {
namespace {

using namespace plx::signature_testing;

int verify_point(const bytes& key, const bytes& digest, const bytes& signature) {
  return ecdsa_p256_verify(key.data(), key.size(), digest.data(), digest.size(), signature.data());
}

// The curve order n, big-endian.
const bytes kOrder = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                      0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

TEST(EcdsaVerifyTest, SignaturesOfTheTestKeysVerify) {
  std::mt19937 rng(31);
  for (int key = 19; key <= 28; ++key) {
    for (std::size_t length : {16, 20, 32, 48, 64}) {
      SCOPED_TRACE(::testing::Message() << "key " << key << " digest " << length);
      const bytes digest = random_bytes(rng, length);
      const bytes signature = plx::testing::sign_digest(key, digest);
      ASSERT_EQ(signature.size(), 64u);
      EXPECT_TRUE(verify_with_key(digest.data(), digest.size(), signature.data(), 64, key));
      bytes changed = digest;
      changed[0] ^= 0x80;
      EXPECT_FALSE(verify_with_key(changed.data(), changed.size(), signature.data(), 64, key));
      const int other = key == 28 ? 19 : key + 1;
      EXPECT_FALSE(verify_with_key(digest.data(), digest.size(), signature.data(), 64, other));
      // r and s are read as 64 bytes: a shorter signature is no signature.
      EXPECT_FALSE(verify_with_key(digest.data(), digest.size(), signature.data(), 63, key));
    }
  }
}

// A digest longer than n is shifted right by the bits it has beyond 256, counted from its highest set bit.
TEST(EcdsaVerifyTest, LongDigestsKeepTheirTopBits) {
  std::mt19937 rng(32);
  plx::testing::reference_key reference(20);
  const bytes point = reference.public_point();
  bytes digest = random_bytes(rng, 40);
  digest[0] = 0x01;  // 313 bits: the top 256 begin at the lowest bit of the first byte
  const bytes signature = plx::testing::sign_digest(20, digest);
  EXPECT_EQ(verify_point(point, digest, signature), kEcdsaValid);
  bytes with_zero = digest;
  with_zero.insert(with_zero.begin(), 0x00);  // leading zero bytes do not change the integer
  EXPECT_EQ(verify_point(point, with_zero, signature), kEcdsaValid);
  bytes low_change = digest;
  low_change.back() ^= 0xFF;  // below the top 256 bits
  EXPECT_EQ(verify_point(point, low_change, signature), kEcdsaValid);
  bytes high_change = digest;
  high_change[1] ^= 0x01;
  EXPECT_EQ(verify_point(point, high_change, signature), kEcdsaInvalid);
}

TEST(EcdsaVerifyTest, AgreesWithOpenSsl) {
  std::mt19937 rng(33);
  for (int key : {19, 23, 28}) {
    plx::testing::reference_key reference(key);
    for (std::size_t length : {20, 32}) {
      const bytes digest = random_bytes(rng, length);
      const bytes theirs = reference.sign(digest);
      EXPECT_TRUE(verify_with_key(digest.data(), digest.size(), theirs.data(), 64, key)) << key;
      const bytes ours = plx::testing::sign_digest(key, digest);
      EXPECT_TRUE(reference.verify_der(digest, reference.to_der(ours))) << key;
    }
  }
}

// The same point compressed, uncompressed and raw (X || Y) verifies the same signatures.
TEST(EcdsaVerifyTest, PointEncodingsAgree) {
  std::mt19937 rng(34);
  for (int key = 19; key <= 28; ++key) {
    plx::testing::reference_key reference(key);
    const bytes uncompressed = reference.public_point();
    ASSERT_EQ(uncompressed.size(), 65u);
    bytes compressed(uncompressed.begin(), uncompressed.begin() + 33);
    compressed[0] = 2 | (uncompressed[64] & 1);
    const bytes raw(uncompressed.begin() + 1, uncompressed.end());
    bytes wrong_parity = compressed;
    wrong_parity[0] ^= 1;  // the other root: the negated point
    const bytes digest = random_bytes(rng, 32);
    const bytes signature = plx::testing::sign_digest(key, digest);
    for (const bytes* encoding : std::initializer_list<const bytes*>{&uncompressed, &compressed, &raw}) {
      EXPECT_EQ(verify_point(*encoding, digest, signature), kEcdsaValid) << key << " " << encoding->size();
    }
    EXPECT_EQ(verify_point(wrong_parity, digest, signature), kEcdsaInvalid) << key;
  }
}

// The range checks come in their order before anything else; keys that are too short, truncated or not
// on the curve are bad keys.
TEST(EcdsaVerifyTest, RejectionCases) {
  std::mt19937 rng(35);
  plx::testing::reference_key reference(21);
  const bytes point = reference.public_point();
  const bytes digest = random_bytes(rng, 32);
  const bytes good = plx::testing::sign_digest(21, digest);
  ASSERT_EQ(verify_point(point, digest, good), kEcdsaValid);
  const bytes zero(32, 0), ones(32, 0xFF);
  auto with = [&](const bytes& r, const bytes& s) {
    bytes out(r.size() + s.size());
    std::copy(r.begin(), r.end(), out.begin());
    std::copy(s.begin(), s.end(), out.begin() + std::ptrdiff_t(r.size()));
    return out;
  };
  const bytes r(good.begin(), good.begin() + 32), s(good.begin() + 32, good.end());
  struct signature_case {
    const char* name;
    bytes signature;
    int expected;
  } signatures[] = {
      {"r = n", with(kOrder, s), kEcdsaRTooLarge},  {"r > n", with(ones, s), kEcdsaRTooLarge},
      {"r = 0", with(zero, s), kEcdsaRZero},        {"s = n", with(r, kOrder), kEcdsaSTooLarge},
      {"s = 0", with(r, zero), kEcdsaSZero},        {"r checked first", with(zero, zero), kEcdsaRZero},
      {"s and r swapped", with(s, r), kEcdsaInvalid},
  };
  for (const auto& c : signatures) EXPECT_EQ(verify_point(point, digest, c.signature), c.expected) << c.name;

  bytes off_curve = point;
  off_curve[64] ^= 1;
  bytes x_too_large = point;
  std::fill(x_too_large.begin() + 1, x_too_large.begin() + 33, 0xFF);
  const bytes short_key(point.begin(), point.begin() + 3);
  const bytes truncated(point.begin(), point.begin() + 40);
  const bytes x_alone(point.begin() + 1, point.begin() + 33);  // raw X with Y = 0: never on the curve
  struct key_case {
    const char* name;
    bytes key;
  } keys[] = {{"off the curve", off_curve}, {"x >= p", x_too_large}, {"shorter than 4 bytes", short_key},
              {"uncompressed but truncated", truncated}, {"raw x alone", x_alone}};
  for (const auto& c : keys) EXPECT_EQ(verify_point(c.key, digest, good), kEcdsaBadKey) << c.name;
}

}  // namespace
}  // namespace plx::root
