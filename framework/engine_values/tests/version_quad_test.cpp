#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/engine_values/version_quad.h"
#include "packages/formats/packed_version.h"

namespace {

struct parse_case {
  const wchar_t* text;
  std::uint16_t major, minor, build, revision;
  std::uint32_t packed;
};

TEST(VersionQuad, ParsesUpToFourPartsAndPacks) {
  const parse_case cases[] = {
      {L"26.1.10738.0", 26, 1, 10738, 0, 0x1A0129F2},
      {L"26.1", 26, 1, 0, 0, 0x1A010000},
      {L"", 0, 0, 0, 0, 0},
      {L"beta", 0, 0, 0, 0, 0},
      {L"26.1.x.5", 26, 1, 0, 0, 0x1A010000},   // reading stops at the x
      {L"300.2.3.4", 300, 2, 3, 4, 0x812C0003},  // majors of 128 and more: second layout, no minor
      {L"255.255.65535.x", 255, 255, 65535, 0, 0x80FFFFFF},
      {L"128.0.7.1", 128, 0, 7, 1, 0x80800007},
      {L"127.300.7.1", 127, 300, 7, 1, 0x7F2C0007},  // only the low 8 bits of the minor are packed
      {L"1.2.3.4.5", 1, 2, 3, 4, 0x01020003},
      {L"1..3", 1, 0, 0, 0, 0x01000000},
  };
  for (const parse_case& c : cases) {
    const VersionQuad v{std::wstring(c.text)};
    SCOPED_TRACE(testing::Message() << "text " << std::string(c.text, c.text + std::wcslen(c.text)));
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
    EXPECT_EQ(v.build, c.build);
    EXPECT_EQ(v.revision, c.revision);
    EXPECT_EQ(v.Pack(), c.packed);
  }
}

TEST(VersionQuad, ComparesPartByPartMajorFirst) {
  const auto quad = [](const wchar_t* text) { return VersionQuad{std::wstring(text)}; };
  EXPECT_LT(quad(L"127.9.9.9"), quad(L"128.0.0.0"));
  EXPECT_LT(quad(L"26.1.10738.0"), quad(L"26.1.10738.1"));  // the revision counts here, unlike the packed form
  EXPECT_LT(quad(L"26.1.65535.0"), quad(L"26.2.0.0"));
  EXPECT_GT(quad(L"300.0.0.0"), quad(L"255.0.0.0"));
  EXPECT_EQ(quad(L"26.1"), quad(L"26.1.0.0"));
  EXPECT_EQ(quad(L""), VersionQuad{});
}

// A major of 128 or more survives the packed form's printing and ordering: it goes into the second layout,
// which keeps the major and drops the minor.
TEST(VersionQuad, PackedFormOfHighMajorsPrintsAndOrdersByItsMajor) {
  const std::uint32_t high = VersionQuad{std::wstring(L"200.3.42.0")}.Pack();
  const std::uint32_t low = VersionQuad{std::wstring(L"127.255.65535.0")}.Pack();
  EXPECT_EQ(high, 0x80C8002Au);
  EXPECT_EQ(plx::mervik::FormatPackedVersion(high), L"200.0.42");
  EXPECT_EQ(plx::mervik::ComparePackedVersions(high, low), std::partial_ordering::greater);
  EXPECT_EQ(plx::mervik::ComparePackedVersions(high, VersionQuad{std::wstring(L"201.0.1.0")}.Pack()),
            std::partial_ordering::less);
  EXPECT_EQ(plx::mervik::FormatPackedVersion(low), L"127.255.65535");
}

}  // namespace
