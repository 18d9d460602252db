#include "framework/strings/wide_format.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace plx::strings
