#include <gtest/gtest.h>

#include <random>

#include "base/signature/signature_verification.h"
#include "base/signature/tests/signature_test_support.h"
#include "tests/keys/test_signer.h"

namespace plx::root {
namespace {

using namespace plx::signature_testing;

bool verify(const bytes& digest, const bytes& signature, int key) {
  return verify_with_key(digest.data(), digest.size(), signature.data(), signature.size(), key);
}

// Both ways of computing g^u1 y^u2: the windowed Montgomery product (with the allocation hooks) and the
// fallback of two plain exponentiations (without them).
class DsaVerifyTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam()) AllocationHooks.allocate = nullptr;
  }
  scoped_allocation_hooks hooks_;
};

// Every DSA key, with digests shorter than, as long as and longer than q (MD5, SHA-1, SHA-256, 64 bytes):
// the whole digest counts, so a change of any byte, also one beyond q's length, fails.
TEST_P(DsaVerifyTest, SignaturesOfTheTestKeysVerify) {
  std::mt19937 rng(21);
  for (int key = 1; key <= 18; ++key) {
    if (!GetParam() && key != 1 && key != 6) continue;  // the fallback is slow; two keys show it
    for (std::size_t length : {16, 20, 32, 64}) {
      SCOPED_TRACE(::testing::Message() << "key " << key << " digest " << length);
      bytes digest = random_bytes(rng, length);
      const bytes signature = plx::testing::sign_digest(key, digest);
      ASSERT_EQ(signature.size(), key <= 4 ? 40u : 64u);
      EXPECT_TRUE(verify(digest, signature, key));
      bytes changed = digest;
      changed.back() ^= 1;  // beyond q's length for the long digests
      EXPECT_FALSE(verify(changed, signature, key));
      bytes tampered = signature;
      tampered[3] ^= 0x10;
      EXPECT_FALSE(verify(digest, tampered, key));
      const int other = key == 18 ? 17 : key + 1;  // a key of the same size, or sharing the parameters
      if ((key <= 4) == (other <= 4)) {
        EXPECT_FALSE(verify(digest, signature, other));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Exponentiation, DsaVerifyTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Montgomery" : "Fallback"; });

class DsaReferenceTest : public ::testing::Test {
 protected:
  scoped_allocation_hooks hooks_;
};

// Where the digest fits q, OpenSSL's signatures verify and ours pass OpenSSL's check.
TEST_F(DsaReferenceTest, AgreesWithOpenSslWhereTheDigestFits) {
  std::mt19937 rng(22);
  for (int key : {1, 4, 5, 9, 14}) {
    plx::testing::reference_key reference(key);
    const std::size_t fitting = key <= 4 ? 20 : 32;
    for (std::size_t length : {fitting, std::size_t{16}}) {
      SCOPED_TRACE(::testing::Message() << "key " << key << " digest " << length);
      const bytes digest = random_bytes(rng, length);
      EXPECT_TRUE(verify(digest, reference.sign(digest), key));
      const bytes ours = plx::testing::sign_digest(key, digest);
      EXPECT_TRUE(reference.verify_der(digest, reference.to_der(ours)));
    }
  }
}

// A SHA-256 digest with a 1024-bit key (20-byte q) is one integer reduced modulo q: a signature of the
// digest truncated to 20 bytes, as OpenSSL makes it, does not verify.
TEST_F(DsaReferenceTest, LongDigestIsReducedNotTruncated) {
  std::mt19937 rng(23);
  plx::testing::reference_key reference(2);
  const bytes digest = random_bytes(rng, 32);
  const bytes truncating = reference.sign(digest);
  EXPECT_TRUE(reference.verify_der(digest, reference.to_der(truncating)));
  EXPECT_FALSE(verify(digest, truncating, 2));
  const bytes reducing = plx::testing::sign_digest(2, digest);
  EXPECT_TRUE(verify(digest, reducing, 2));
  EXPECT_FALSE(reference.verify_der(digest, reference.to_der(reducing)));
}

// r and s must lie in [1, q - 1], and each half must fit the 129-word numbers.
TEST_F(DsaReferenceTest, OutOfRangeValuesAreRejected) {
  std::mt19937 rng(24);
  for (int key : {3, 7}) {
    verification_key_record record{};
    ASSERT_TRUE(get_verification_key(key, &record));
    const std::size_t half = record.q_length;
    const bytes q(record.q, record.q + half);
    const bytes digest = random_bytes(rng, 32);
    const bytes good = plx::testing::sign_digest(key, digest);
    ASSERT_TRUE(verify(digest, good, key));
    const bytes zero(half, 0), ones(half, 0xFF);
    struct replacement {
      const char* name;
      bool r;
      bytes value;
    } cases[] = {{"r = 0", true, zero}, {"s = 0", false, zero}, {"r = q", true, q},
                 {"s = q", false, q},   {"r > q", true, ones},  {"s > q", false, ones}};
    for (const auto& c : cases) {
      bytes signature = good;
      std::copy(c.value.begin(), c.value.end(), signature.begin() + (c.r ? 0 : half));
      EXPECT_FALSE(verify(digest, signature, key)) << "key " << key << ": " << c.name;
      EXPECT_NE(dsa_verify(digest.data(), digest.size(), signature.data(), signature.size(), record), 1);
    }
    // The same r and s with leading zero bytes verify; halves longer than 516 bytes do not load.
    for (std::size_t padded : {std::size_t{516}, std::size_t{517}}) {
      bytes wide(2 * padded, 0);
      std::copy(good.begin(), good.begin() + half, wide.begin() + padded - half);
      std::copy(good.begin() + half, good.end(), wide.end() - half);
      EXPECT_EQ(verify(digest, wide, key), padded == 516) << padded;
    }
  }
  const bytes digest(32, 1);
  EXPECT_FALSE(verify(digest, {}, 5));
}

TEST_F(DsaReferenceTest, OtherKeyNumbersVerifyAsKeyOne) {
  std::mt19937 rng(25);
  const bytes digest = random_bytes(rng, 20);
  const bytes signature = plx::testing::sign_digest(1, digest);
  for (int number : {0, 29, -7}) EXPECT_TRUE(verify(digest, signature, number)) << number;
}

}  // namespace
}  // namespace plx::root
