// The hexadecimal text of digest values.
#include <gtest/gtest.h>

#include "base/crypto/digest.h"
#include "framework/exceptions/exceptions.h"

namespace plx::root {
namespace {

TEST(digest_text, writes_two_lowercase_digits_per_byte_in_order) {
  digest md5(16), sha256(32);
  for (std::size_t i = 0; i < sha256.size(); ++i) sha256.data()[i] = static_cast<std::uint8_t>(i * 37 + 0xA0);
  md5.data()[0] = 0x0F;
  md5.data()[15] = 0xF0;
  EXPECT_EQ("0f0000000000000000000000000000f0", md5.to_string());
  const std::string text = sha256.to_string();
  ASSERT_EQ(64u, text.size());
  EXPECT_EQ("a0c5ea0f", text.substr(0, 8));
  EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789abcdef"));
}

TEST(digest_text, a_digest_without_value_has_no_text) {
  try {
    digest().to_string();
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ("Unable to convert uninitialized digest to string!", e.what());
  }
}

}  // namespace
}  // namespace plx::root
