#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/operations/operation_helpers.h"
#include "system/hardware/midex.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

TEST(FormatHex32, WritesEightLowerCaseDigits) {
  const struct {
    std::uint32_t value;
    const wchar_t* text;
  } cases[] = {{0x0001A2B3, L"0001a2b3"}, {0xCCCCCCCC, L"cccccccc"}, {0, L"00000000"}, {0xFFFFFFFF, L"ffffffff"}};
  for (const auto& c : cases) EXPECT_EQ(FormatHex32(c.value), c.text) << std::hex << c.value;
}

class MidexHex : public plx::testing::machine_test {};

TEST_F(MidexHex, IsSixtyFourUpperCaseDigitsAndStable) {
  const std::string hex = GetMidexHex();
  ASSERT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
  EXPECT_NE(hex, std::string(64, '0')) << "the machine's fingerprint, not an empty one";
  EXPECT_EQ(GetMidexHex(), hex);
  // Two digits per byte in the fingerprint's own byte order.
  std::uint8_t digests[32] = {};
  ASSERT_EQ(utils::ComputeMidex(1, nullptr, digests, nullptr), 0u);
  char first[3], last[3];
  std::snprintf(first, sizeof(first), "%02X", digests[0]);
  std::snprintf(last, sizeof(last), "%02X", digests[31]);
  EXPECT_EQ(hex.substr(0, 2), first);
  EXPECT_EQ(hex.substr(62, 2), last);
}

}  // namespace
}  // namespace plx::mervik
