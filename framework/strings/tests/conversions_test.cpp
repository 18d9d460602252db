#include "framework/strings/conversions.h"

#include <climits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"

namespace plx::strings {
namespace {

class conversions_test : public plx::testing::machine_test {};

// U+00E9, U+4E2D and U+1F600 (outside the Basic Multilingual Plane).
const std::wstring mixed_wide = L"a\u00E9\u4E2D\U0001F600z";
const std::string mixed_utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";

template <class E, class F>
void expect_throw_text(F&& call, const char* text) {
  try {
    call();
    ADD_FAILURE() << "nothing thrown, expected " << text;
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

TEST_F(conversions_test, utf8_round_trips_text_outside_the_basic_plane) {
  EXPECT_EQ(to_wide(mixed_utf8.c_str(), whole_text, CP_UTF8), mixed_wide);
  EXPECT_EQ(to_wide_utf8(mixed_utf8), mixed_wide);
  EXPECT_EQ(FromUtf8(mixed_utf8.data(), mixed_utf8.size()), mixed_wide);
  EXPECT_EQ(to_narrow(mixed_wide.c_str(), whole_text, CP_UTF8), mixed_utf8);
  EXPECT_EQ(to_narrow_utf8(mixed_wide), mixed_utf8);
  EXPECT_EQ(ToUtf8(mixed_wide), mixed_utf8);
  EXPECT_EQ(mixed_wide.size(), 5u);  // one wchar_t per character here
}

TEST_F(conversions_test, an_explicit_length_converts_exactly_that_many_characters) {
  const std::string narrow("ab\0cd", 5);
  EXPECT_EQ(to_wide(narrow.data(), narrow.size(), CP_UTF8), std::wstring(L"ab\0cd", 5));
  EXPECT_EQ(to_wide("abcdef", 3, CP_UTF8), L"abc");
  const std::wstring wide(L"ab\0cd", 5);
  EXPECT_EQ(to_narrow(wide.data(), wide.size(), CP_UTF8), narrow);
  EXPECT_EQ(to_narrow(L"abcdef", 2, 1252), "ab");
}

TEST_F(conversions_test, empty_and_null_texts) {
  EXPECT_EQ(to_wide(nullptr, whole_text, CP_UTF8), L"");
  EXPECT_EQ(to_wide("", whole_text, CP_UTF8), L"");
  EXPECT_EQ(to_wide("abc", 0, CP_UTF8), L"");
  EXPECT_EQ(to_wide(nullptr, 0, CP_UTF8), L"");
  EXPECT_EQ(to_narrow(nullptr, whole_text, CP_UTF8), "");
  EXPECT_EQ(to_narrow_utf8({}), "");
  expect_throw_text<std::invalid_argument>([] { to_wide(nullptr, 3, CP_UTF8); },
                                           "to_wide<char> invalid arguments");
  expect_throw_text<std::invalid_argument>([] { to_narrow(nullptr, 3, CP_UTF8); },
                                           "to_narrow<wchar_t> invalid arguments");
}

TEST_F(conversions_test, a_length_beyond_a_signed_32_bit_count_is_a_narrowing_error) {
  const std::size_t too_long = static_cast<std::size_t>(INT_MAX) + 1;
  EXPECT_THROW(to_wide("a", too_long, CP_UTF8), narrowing_error);
  EXPECT_THROW(to_narrow(L"a", too_long, CP_UTF8), narrowing_error);
}

TEST_F(conversions_test, a_failed_conversion_call_throws_its_text) {
  constexpr UINT unknown_code_page = 12345;
  expect_throw_text<std::runtime_error>([] { to_wide("abc", whole_text, unknown_code_page); },
                                        "to_wide<char>::MultiByteToWideChar");
  expect_throw_text<std::runtime_error>([] { to_narrow(L"abc", whole_text, unknown_code_page); },
                                        "to_narrow<wchar_t>::WideCharToMultiByte");
}

TEST_F(conversions_test, narrowing_to_a_code_page_uses_its_default_character_never_a_best_fit) {
  // U+0101 (a with macron) has the best fit 'a' in code page 1252; U+4E2D has none.
  struct narrowing_case {
    UINT code_page;
    const wchar_t* text;
    const char* expected;
  };
  const narrowing_case cases[] = {
      {1252, L"\u0101b", "?b"},
      {CP_ACP, L"\u0101b", "?b"},
      {1252, L"x\u4E2D", "x?"},
      {1252, L"caf\u00E9", "caf\xE9"},
      {20127, L"\u00E9", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(to_narrow(c.text, whole_text, c.code_page), c.expected);
  }
}

TEST_F(conversions_test, ansi_text_becomes_utf8) {
  EXPECT_EQ(AcpToUtf8("caf\xE9", whole_text), "caf\xC3\xA9");
  EXPECT_EQ(AcpToUtf8(std::string_view("\xE9\x80x", 3)), "\xC3\xA9\xE2\x82\xAC" "x");
  EXPECT_EQ(AcpToUtf8(std::string_view()), "");
}

}  // namespace
}  // namespace plx::strings
