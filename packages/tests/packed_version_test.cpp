#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <string>

#include "packages/formats/packed_version.h"

namespace {

using plx::mervik::ComparePackedVersions;
using plx::mervik::FormatPackedVersion;

TEST(PackedVersion, FormatsMajorMinorBuildInBothLayouts) {
  const struct {
    std::uint32_t packed;
    const wchar_t* text;
  } cases[] = {
      {0x1A0129F2, L"26.1.10738"},
      {0x00000000, L"0.0.0"},
      {0x7F000001, L"127.0.1"},
      {0x0A0308A2, L"10.3.2210"},
      {0x80010005, L"1.0.5"},     // bit 31: major in bits 30-16, no minor
      {0x80120003, L"18.0.3"},
      {0xC8FF0000, L"18687.0.0"},
      {0xFFFFFFFE, L"32767.0.65534"},
      {0xFFFFFFFF, L"-1.-1.-1"},  // unknown
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPackedVersion(c.packed), c.text) << std::hex << c.packed;
}

TEST(PackedVersion, ComparesByFieldsAcrossLayoutsAndLeavesUnknownUnordered) {
  EXPECT_EQ(ComparePackedVersions(0x80000000, 0x7FFFFFFF), std::partial_ordering::less);     // 0.0.0 < 127.255.65535
  EXPECT_EQ(ComparePackedVersions(0x800A0005, 0x0A000005), std::partial_ordering::equivalent);  // 10.0.5 both
  EXPECT_EQ(ComparePackedVersions(0x800A0005, 0x0A010000), std::partial_ordering::less);     // 10.0.5 < 10.1.0
  EXPECT_EQ(ComparePackedVersions(0x80800000, 0x7FFFFFFF), std::partial_ordering::greater);  // 128.0.0
  EXPECT_EQ(ComparePackedVersions(0x1A0129F2, 0x1A0129F2), std::partial_ordering::equivalent);
  EXPECT_EQ(ComparePackedVersions(0x1A0129F2, 0x1A020000), std::partial_ordering::less);   // minor before build
  EXPECT_EQ(ComparePackedVersions(0xFFFFFFFE, 0x00000001), std::partial_ordering::greater);
  EXPECT_EQ(ComparePackedVersions(0xFFFFFFFF, 0x00000001), std::partial_ordering::unordered);
  EXPECT_EQ(ComparePackedVersions(0x00000001, 0xFFFFFFFF), std::partial_ordering::unordered);
  EXPECT_EQ(ComparePackedVersions(0xFFFFFFFF, 0xFFFFFFFF), std::partial_ordering::unordered);
}

}  // namespace
