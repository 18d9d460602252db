// The UTF-16 order of wide texts, which differs from the 32-bit wchar_t order above the BMP.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/wide.h"

namespace {

using plx::platform::utf16_less;

TEST(Utf16Order, ComparesCodeUnitsNotCodePoints) {
  const utf16_less less;
  const struct {
    std::wstring a, b;
    bool a_first;
  } cases[] = {
      {L"a", L"b", true},
      {L"ab", L"a", false},
      {L"", L"a", true},
      {L"a", L"a", false},
      // U+1F600 is D83D DE00 in UTF-16: below U+FFFD, though above it as a code point.
      {L"\U0001F600", L"\uFFFD", true},
      {L"\uE000", L"\U00010000", false},
      {L"x\U00010000", L"x\U00010001", true},
      {L"\uD7FF", L"\U00010000", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(less(c.a, c.b), c.a_first) << plx::platform::to_utf8(c.a) << " / " << plx::platform::to_utf8(c.b);
  }
}

TEST(Utf16Order, OrdersAMapAsItsUtf16Images) {
  std::map<std::wstring, int, utf16_less> names{{L"\uFF21", 1}, {L"\U0001D400", 2}, {L"Z", 3}};
  std::vector<std::vector<std::uint8_t>> images;
  for (const auto& [name, value] : names) images.push_back(plx::platform::to_utf16le(name));
  // Little-endian images compared as 16-bit units.
  const auto unit = [](const std::vector<std::uint8_t>& image) { return image[0] | image[1] << 8; };
  ASSERT_EQ(images.size(), 3u);
  EXPECT_LT(unit(images[0]), unit(images[1]));
  EXPECT_LT(unit(images[1]), unit(images[2]));
  EXPECT_EQ(names.begin()->first, L"Z");
  EXPECT_EQ(std::next(names.begin())->first, L"\U0001D400");
}

}  // namespace
