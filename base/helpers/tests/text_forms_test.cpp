// Text forms of file versions and IPv6 addresses, and the saturating second-to-millisecond conversion.
#include "base/helpers/text_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/helpers/time_conversion.h"

namespace plx {
namespace {

// The four parts differ, so a swapped shift would show in the text.
TEST(text_forms, version_quad_prints_the_four_parts_most_significant_first) {
  EXPECT_EQ(L"1.2.3.4", FormatVersionQuad(0x0001000200030004ull));
  // Full outer parts around zero inner ones: bits of a neighbour left in by a missing 16-bit cut
  // would turn one of the zeros into another number.
  EXPECT_EQ(L"65535.0.0.65535", FormatVersionQuad(0xFFFF00000000FFFFull));
  EXPECT_EQ(L"0.0.0.0", FormatVersionQuad(0));
}

TEST(text_forms, ipv6_compresses_the_first_longest_zero_run) {
  struct address_case {
    std::uint8_t bytes[16];
    const wchar_t* text;
  };
  const address_case cases[] = {
      {{}, L"::"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5}, L"2001:db8::1:2:3:4:5"},  // only the third
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, L"::1"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, L"fe80::"},
      {{0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 4}, L"1::2:0:0:3:4"},         // equal runs: the first
      {{0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3}, L"1:0:0:2::3"},           // longer run wins
      {{0x12, 0x34, 0xab, 0xcd, 0, 0x0f, 0xf0, 0, 0, 1, 0, 2, 0, 3, 0, 4}, L"1234:abcd:f:f000:1:2:3:4"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 0, 1}, L"::ffff:192.168.0.1"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0}, L"::ffff:0.0.0.0"},
  };
  for (const auto& c : cases) {
    wchar_t buffer[net::ipv6_text_chars];
    // The filler leaves no stray NUL in the buffer, so the comparison can match only if FormatIPv6
    // writes the terminator right after the text.
    std::wmemset(buffer, L'#', net::ipv6_text_chars);
    net::FormatIPv6(c.bytes, buffer);
    EXPECT_STREQ(c.text, buffer);
  }
}

TEST(time_conversion, seconds_to_milliseconds_saturates_at_both_ends) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  struct time_case {
    std::int64_t seconds;
    std::int64_t milliseconds;
  };
  // 9223372036854775 is the largest count whose product still fits: times 1000 it ends in 775000,
  // below the maximum ending in 775807. One second more would pass the maximum, so the result
  // sticks there; the negative rows mirror this.
  const time_case cases[] = {
      {0, 0},
      {1, 1000},
      {-1, -1000},
      {max, max},
      {9223372036854775, 9223372036854775000},
      {9223372036854776, max},
      {-9223372036854775, -9223372036854775000},
      {-9223372036854776, min},
      {min, min},
  };
  for (const auto& c : cases) EXPECT_EQ(c.milliseconds, utils::SecondsToMillisecondsSaturated(c.seconds)) << c.seconds;
}

}  // namespace
}  // namespace plx
