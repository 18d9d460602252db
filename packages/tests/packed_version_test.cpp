#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <string>

#include "packages/packed_version.h"

namespace {

using plx::mervik::ComparePackedVersions;
using plx::mervik::FormatPackedVersion;

TEST(PackedVersion, FormatsMajorMinorBuildAlsoForMajorsOf128AndMore) {
  const struct {
    std::uint32_t packed;
    const wchar_t* text;
  } cases[] = {
      {0x1A0129F2, L"26.1.10738"},
      {0x00000000, L"0.0.0"},
      {0x7F000001, L"127.0.1"},
      {0x80010003, L"128.1.3"},   // bit 31 set by the major
      {0xC8FF0000, L"200.255.0"},
      {0xFFFFFFFE, L"255.255.65534"},
      {0xFFFFFFFF, L"-1.-1.-1"},  // unknown
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPackedVersion(c.packed), c.text) << std::hex << c.packed;
}

TEST(PackedVersion, ComparesAsUnsignedPartsAndLeavesUnknownUnordered) {
  EXPECT_EQ(ComparePackedVersions(0x80000000, 0x7FFFFFFF), std::partial_ordering::greater);  // 128.0.0 > 127.255.65535
  EXPECT_EQ(ComparePackedVersions(0x1A0129F2, 0x1A0129F2), std::partial_ordering::equivalent);
  EXPECT_EQ(ComparePackedVersions(0x1A0129F2, 0x1A020000), std::partial_ordering::less);   // minor before build
  EXPECT_EQ(ComparePackedVersions(0xFFFFFFFE, 0x00000001), std::partial_ordering::greater);
  EXPECT_EQ(ComparePackedVersions(0xFFFFFFFF, 0x00000001), std::partial_ordering::unordered);
  EXPECT_EQ(ComparePackedVersions(0x00000001, 0xFFFFFFFF), std::partial_ordering::unordered);
  EXPECT_EQ(ComparePackedVersions(0xFFFFFFFF, 0xFFFFFFFF), std::partial_ordering::unordered);
}

}  // namespace
