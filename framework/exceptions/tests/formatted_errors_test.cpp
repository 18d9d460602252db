/*
 * Builds errors from a format string and arguments and compares the stored UTF-8 text and code
 * with literal expectations. Each test fills a table of formatted_case entries and passes them to
 * check, which throws and catches every one. Narrow formats accept wide arguments, wide formats
 * are converted as a whole, and a format that fails at run time leaves its own format string as
 * the text.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

namespace plx::exceptions {
namespace {

class formatted_errors_test : public plx::testing::machine_test {};

// Holds the expected text as a bare pointer, so any string behind it must outlive the case.
struct formatted_case {
  const char* name;
  error built;
  int code;
  const char* text;
};

// Throws a copy and catches it as std::exception, so what() is read through the standard base. The
// dynamic_cast to a reference throws std::bad_cast if the object is not an error.
void check(const formatted_case& c) {
  SCOPED_TRACE(c.name);
  try {
    throw c.built;
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), c.text);
    EXPECT_EQ(dynamic_cast<const error&>(e).code(), c.code);
  }
}

const std::wstring path = L"C:\\Caf\u00E9\\\U0001F600.txt";
// The same path as above, spelled as UTF-8 bytes: U+00E9 becomes C3 A9 and U+1F600 becomes F0 9F
// 98 80. The two constants must be changed together.
const std::string path_utf8 = "C:\\Caf\xC3\xA9\\\xF0\x9F\x98\x80.txt";

TEST_F(formatted_errors_test, narrow_formats_insert_wide_text_as_utf8) {
  // The expected strings are named locals because the table keeps only their c_str() pointers; a
  // temporary would be gone before check reads it.
  const std::string expected_path = "Cannot open " + path_utf8;
  const std::string expected_two = "Move " + path_utf8 + " to b";
  const std::string expected_three = "Move " + path_utf8 + " to b: 5";
  const std::string expected_default = "Missing " + path_utf8;
  // In {:#010x} the width of 10 includes the 0x prefix, which leaves eight digits: 0xc0000005. In
  // {:016x} the six digits of abcdef are padded with ten zeros. The "code -1" row passes the
  // format directly after the tag, with no number between them.
  const formatted_case cases[] = {
      {"wide string", error(error_formatted, 2, "Cannot open {}", path), 2, expected_path.c_str()},
      {"wide C string", error(error_formatted, 2, "Cannot open {}", path.c_str()), 2, expected_path.c_str()},
      {"narrow C string", error(error_formatted, 87, "Bad value {}", "x\xC3\xA9"), 87, "Bad value x\xC3\xA9"},
      {"unsigned", error(error_formatted, 5, "Status {:#010x}", 0xC0000005u), 5, "Status 0xc0000005"},
      {"two wide strings", error(error_formatted, 3, "Move {} to {}", path, std::wstring(L"b")), 3,
       expected_two.c_str()},
      {"two wide strings and a number",
       error(error_formatted, 3, "Move {} to {}: {}", path, std::wstring(L"b"), 5u), 3, expected_three.c_str()},
      {"code -1", error(error_formatted, "Missing {}", path), -1, expected_default.c_str()},
      {"hexadecimal 64-bit", error(error_formatted, 1, "{:016x}", std::uint64_t{0xABCDEF}), 1,
       "0000000000abcdef"},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(formatted_errors_test, wide_formats_are_stored_as_utf8) {
  // The view borrows from the namespace-scope path, which outlives the test.
  const std::wstring_view view = path;
  const std::string expected_view = "Open " + path_utf8 + " failed";
  const std::string expected_view_number = path_utf8 + ": 42";
  const std::string expected_view_signed = path_utf8 + ": -3";
  const std::string expected_view_c = path_utf8 + " / \xC3\xA9";
  const std::string expected_view_c_signed = path_utf8 + " / \xC3\xA9 / -1";
  const std::string expected_c_view_number = "x " + path_utf8 + " 7";
  const std::string expected_c_views_c = "x " + path_utf8 + " y z";
  const std::string expected_c_views_number = "x " + path_utf8 + " y 9";
  const std::string expected_default_c_view = "x " + path_utf8;
  const std::string expected_default_views = path_utf8 + " y";
  // The rows vary the order and kind of the arguments: views, C strings, signed and unsigned
  // numbers. In the second row 1 << 40 prints as 1099511627776 and 255 with {:x} as ff, so 64-bit
  // values must arrive untruncated. The last three rows omit the code and expect -1.
  const formatted_case cases[] = {
      {"unsigned", error(error_formatted, 5, L"Code {}", 12u), 5, "Code 12"},
      {"u64 and two unsigned", error(error_formatted, 5, L"{} {} {:x}", std::uint64_t{1} << 40, 2u, 255u), 5,
       "1099511627776 2 ff"},
      {"view", error(error_formatted, 4, L"Open {} failed", view), 4, expected_view.c_str()},
      {"view and unsigned", error(error_formatted, 4, L"{}: {}", view, 42u), 4, expected_view_number.c_str()},
      {"view and signed", error(error_formatted, 4, L"{}: {}", view, -3), 4, expected_view_signed.c_str()},
      {"view and C string", error(error_formatted, 4, L"{} / {}", view, L"\u00E9"), 4, expected_view_c.c_str()},
      {"view, C string and signed", error(error_formatted, 4, L"{} / {} / {}", view, L"\u00E9", -1), 4,
       expected_view_c_signed.c_str()},
      {"C string", error(error_formatted, 6, L"Gone: {}", L"\U0001F600"), 6, "Gone: \xF0\x9F\x98\x80"},
      {"C string and unsigned", error(error_formatted, 6, L"{} {}", L"a", 1u), 6, "a 1"},
      {"C string, view and unsigned", error(error_formatted, 6, L"{} {} {}", L"x", view, 7u), 6,
       expected_c_view_number.c_str()},
      {"C string, two views and C string",
       error(error_formatted, 6, L"{} {} {} {}", L"x", view, std::wstring_view(L"y"), L"z"), 6,
       expected_c_views_c.c_str()},
      {"C string, two views and unsigned",
       error(error_formatted, 6, L"{} {} {} {}", L"x", view, std::wstring_view(L"y"), 9u), 6,
       expected_c_views_number.c_str()},
      {"missing item", error(error_formatted, 2, L"Item {} at {}", L"k", -1), 2, "Item k at -1"},
      {"code -1, signed", error(error_formatted, L"Result {}", -5), -1, "Result -5"},
      {"code -1, C string and view", error(error_formatted, L"{} {}", L"x", view), -1,
       expected_default_c_view.c_str()},
      {"code -1, two views", error(error_formatted, L"{} {}", view, std::wstring_view(L"y")), -1,
       expected_default_views.c_str()},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(formatted_errors_test, a_formatting_failure_keeps_the_format_string_without_throwing) {
  // A typed null pointer, so that the wide C string argument form is chosen.
  const wchar_t* missing = nullptr;
  // A noexcept constructor that let a formatting exception escape would end the program, so
  // failures have to be absorbed inside it.
  static_assert(std::is_nothrow_constructible_v<error, error_formatted_t, int, fmt::format_string<int>, int>);
  static_assert(std::is_nothrow_constructible_v<error, error_formatted_t, fmt::wformat_string<int>, int>);
  // The nested {} takes its width from the next argument. An int there passes the compile-time
  // format check, and -1 is rejected only when formatting runs. The text then stays the
  // unformatted string, as in "[{:{}}]", and the code is kept.
  const formatted_case cases[] = {
      {"negative width", error(error_formatted, 7, "{:{}}", "x", -1), 7, "{:{}}"},
      {"null wide pointer", error(error_formatted, 8, "Open {}", missing), 8, "Open {}"},
      {"wide negative width", error(error_formatted, 9, L"[{:{}}]", L"x", -1), 9, "[{:{}}]"},
  };
  for (const auto& c : cases) check(c);
}

}  // namespace
}  // namespace plx::exceptions
