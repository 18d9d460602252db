#include "framework/strings/wide_format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/base/native.h"

#include "tests/support/machine_fixture.h"

namespace plx::strings {
namespace {

class wide_format_test : public plx::testing::machine_test {};

TEST_F(wide_format_test, wide_arguments_are_inserted_as_utf8) {
  const std::wstring name = L"caf\u00E9 \U0001F600";
  const std::wstring_view view = name;
  const wchar_t* pointer = name.c_str();
  const std::string utf8 = "caf\xC3\xA9 \xF0\x9F\x98\x80";
  EXPECT_EQ(format_narrow("[{}]", name), "[" + utf8 + "]");
  EXPECT_EQ(format_narrow("[{}]", view), "[" + utf8 + "]");
  EXPECT_EQ(format_narrow("[{}]", pointer), "[" + utf8 + "]");
  EXPECT_EQ(format_narrow("[{}]", L"\u00E9"), "[\xC3\xA9]");
  EXPECT_EQ(format_narrow("{} {} {}", std::wstring(L"a"), "b", 3u), "a b 3");
}

TEST_F(wide_format_test, string_specifications_apply_to_the_converted_text) {
  EXPECT_EQ(format_narrow("[{:>5}]", std::wstring(L"ab")), "[   ab]");
  EXPECT_EQ(format_narrow("[{:*<4}]", L"x"), "[x***]");
  EXPECT_EQ(format_narrow("[{:.2}]", std::wstring_view(L"abcdef")), "[ab]");
  EXPECT_EQ(format_narrow("{:#010x} {}", 255u, L"z"), "0x000000ff z");
}

TEST_F(wide_format_test, a_null_wide_pointer_is_a_format_error) {
  const wchar_t* missing = nullptr;
  EXPECT_THROW(format_narrow("{}", missing), fmt::format_error);
}

// The printf-style formatter: wide text in narrow formats becomes UTF-8, widths count its bytes, and the
// arguments are taken in the 32- and 64-bit sizes the specifications name.
TEST_F(wide_format_test, printf_formats_convert_wide_text_and_walk_the_arguments_by_size) {
  const wchar_t* no_text = nullptr;
  wchar_t counted_text[] = L"abc";
  UNICODE_STRING counted{static_cast<USHORT>(2 * sizeof(wchar_t)), static_cast<USHORT>(sizeof counted_text),
                         counted_text};
  const std::int64_t big = std::int64_t{1} << 40;
  const struct {
    const char* name;
    std::function<std::string()> format;
    std::string expected;
  } cases[] = {
      {"two integers", [] { std::string s; Format(s, "%d.%d", 10, 0); return s; }, "10.0"},
      {"%ls of a wide string", [] { std::string s; Format(s, "%ls", L"\u00E9"); return s; }, "\xC3\xA9"},
      {"%S of a wide string", [] { std::string s; Format(s, "%S", std::wstring(L"\u00E9")); return s; }, "\xC3\xA9"},
      {"a width counts bytes", [] { std::string s; Format(s, "[%3S]", L"\u00E9"); return s; }, "[ \xC3\xA9]"},
      {"a left-aligned width", [] { std::string s; Format(s, "[%-3ws]", L"\u00E9"); return s; }, "[\xC3\xA9 ]"},
      {"a precision counts bytes", [] { std::string s; Format(s, "[%.1ls]", L"\u00E9a"); return s; }, "[\xC3]"},
      {"%lc of a wide character", [] { std::string s; Format(s, "%lc", L'\u00E9'); return s; }, "\xC3\xA9"},
      {"%C of a wide character", [] { std::string s; Format(s, "<%C>", L'\u00E9'); return s; }, "<\xC3\xA9>"},
      {"%c of a narrow character", [] { std::string s; Format(s, "%c%c", 'o', 'k'); return s; }, "ok"},
      {"a null wide string is handed on", [&] { std::string s; Format(s, "%ls", no_text); return s; }, "(null)"},
      {"outside the Basic Multilingual Plane", [] { std::string s; Format(s, "%ls", L"\U0001F600"); return s; },
       "\xF0\x9F\x98\x80"},
      {"a counted wide string by its byte length", [&] { std::string s; Format(s, "%wZ", &counted); return s; }, "ab"},
      {"%I64d takes 64 bits", [&] { std::string s; Format(s, "%I64d|%d", big, 7); return s; }, "1099511627776|7"},
      {"%lld takes 64 bits", [&] { std::string s; Format(s, "%lld|%u", -big, 7u); return s; }, "-1099511627776|7"},
      {"%Id takes 32 bits", [] { std::string s; Format(s, "%Id", std::int64_t{0x100000005}); return s; }, "5"},
      {"%d takes the 32 bits of its slot", [] { std::string s; Format(s, "%d", std::int64_t{0x1FFFFFFFF}); return s; },
       "-1"},
      {"%hd and %hhu narrow further", [] { std::string s; Format(s, "%hd %hhu", 65537, 258); return s; }, "1 2"},
      {"a width argument", [] { std::string s; Format(s, "[%*d]", 4, 7); return s; }, "[   7]"},
      {"flags, width and hexadecimal", [] { std::string s; Format(s, "%08X", 0xABCu); return s; }, "00000ABC"},
      {"a floating-point number", [] { std::string s; Format(s, "%5.1f", 3.14159); return s; }, "  3.1"},
      {"a narrow string", [] { std::string s; Format(s, "%s-%s", std::string("a"), "b"); return s; }, "a-b"},
      {"a percent sign", [] { std::string s; Format(s, "100%%"); return s; }, "100%"},
      {"an empty format", [] { std::string s = "old"; Format(s, ""); return s; }, ""},
      {"a format whose text is empty", [] { std::string s = "old"; Format(s, "%s", ""); return s; }, ""},
      {"a null format", [] { std::string s = "old"; Format(s, nullptr); return s; }, ""},
      {"a missing argument", [] { std::string s = "old"; Format(s, "%s and %s", "a"); return s; }, ""},
      {"a text for a number", [] { std::string s; Format(s, "%d", "text"); return s; }, ""},
      {"a %n", [] { std::string s; Format(s, "ab%n", 0); return s; }, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format(), c.expected) << c.name;
}

}  // namespace
}  // namespace plx::strings
