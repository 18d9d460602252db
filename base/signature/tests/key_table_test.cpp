#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/signature/signature_verification.h"
#include "tests/keys/test_signer.h"

namespace plx::root {
namespace {

std::vector<std::uint8_t> bytes(const std::uint8_t* data, std::uint32_t length) {
  return std::vector<std::uint8_t>(data, data + length);
}

// The table's kinds and sizes, the shared domain parameters, and public halves that pair with the private
// keys under tests/keys.
TEST(KeyTableTest, KeysHaveTheirKindsSizesAndPairWithTheTestKeys) {
  verification_key_record shared{};
  ASSERT_TRUE(get_verification_key(5, &shared));
  std::vector<std::vector<std::uint8_t>> own_parameters;
  for (int number = 1; number <= 28; ++number) {
    SCOPED_TRACE(number);
    verification_key_record key{};
    ASSERT_TRUE(get_verification_key(number, &key));
    plx::testing::reference_key pair(number);
    if (number >= 19) {
      EXPECT_FALSE(pair.is_dsa());
      EXPECT_EQ(key.p, nullptr);
      EXPECT_EQ(key.g, nullptr);
      EXPECT_EQ(key.y, nullptr);
      ASSERT_EQ(key.q_length, 65u);
      EXPECT_EQ(bytes(key.q, key.q_length), pair.public_point());
      continue;
    }
    const std::uint32_t size = number <= 4 ? 128 : 256;
    ASSERT_EQ(key.p_length, size);
    ASSERT_EQ(key.q_length, number <= 4 ? 20u : 32u);
    ASSERT_EQ(key.g_length, size);
    ASSERT_EQ(key.y_length, size);
    EXPECT_EQ(bytes(key.p, key.p_length), pair.component("p", size));
    EXPECT_EQ(bytes(key.q, key.q_length), pair.component("q", key.q_length));
    EXPECT_EQ(bytes(key.g, key.g_length), pair.component("g", size));
    EXPECT_EQ(bytes(key.y, key.y_length), pair.component("pub", size));
    const bool shares = number == 5 || number >= 11;
    if (shares) {
      EXPECT_EQ(bytes(key.p, size), bytes(shared.p, size));
      EXPECT_EQ(bytes(key.q, 32), bytes(shared.q, 32));
      EXPECT_EQ(bytes(key.g, size), bytes(shared.g, size));
    } else {
      // Checked for equality, not ordered: -O3 reports the ordering's memcmp over two unknown lengths as an
      // overread it cannot bound.
      std::vector<std::uint8_t> p = bytes(key.p, size);
      EXPECT_EQ(std::count(own_parameters.begin(), own_parameters.end(), p), 0) << "p reused";
      own_parameters.push_back(std::move(p));
    }
  }
  EXPECT_EQ(own_parameters.size(), 9u);
}

TEST(KeyTableTest, OtherNumbersGiveKeyOne) {
  verification_key_record one{};
  ASSERT_TRUE(get_verification_key(1, &one));
  for (int number : {0, -1, 29, 1000}) {
    verification_key_record key{};
    ASSERT_TRUE(get_verification_key(number, &key));
    EXPECT_EQ(key.y, one.y) << number;
  }
  EXPECT_FALSE(get_verification_key(1, nullptr));
}

}  // namespace
}  // namespace plx::root
