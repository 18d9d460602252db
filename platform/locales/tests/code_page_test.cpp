// Code-page conversions: the tables, best fit, invalid input, count rules, argument errors and the
// machine's code pages.
#include <algorithm>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "platform/locales/code_pages.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

using code_page_test = plx::testing::machine_test;

// Converts by asking for the count first and then converting into a buffer of exactly that size, as callers
// do; a failure of either step gives its error code.
std::variant<std::wstring, DWORD> to_wide(UINT cp, DWORD flags, const std::string& bytes) {
  // Cleared first, so that a code returned below was not left by an earlier call.
  SetLastError(0);
  const int needed = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  // A count of 0 means failure here; an empty `bytes` also ends up on this path, as length 0 is
  // refused.
  if (needed == 0) return GetLastError();
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  const int written = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), needed);
  // The second call must agree with the count of the first, so each successful case also checks
  // that counting and converting match.
  if (written != needed) return GetLastError();
  return out;
}

// `used_default` starts at -1, which is neither TRUE nor FALSE, so a call that never sets it can
// be told apart. The defaulted comparison covers both fields.
struct narrow_result {
  std::string text;
  BOOL used_default = -1;
  bool operator==(const narrow_result&) const = default;
};

// The counterpart of to_wide, with the same count-then-convert steps. `ask_used` false passes a
// null pointer for the flag, which UTF-8 requires; `used_default` then stays -1.
std::variant<narrow_result, DWORD> to_narrow(UINT cp, DWORD flags, const std::wstring& wide,
                                             LPCSTR default_char = nullptr, bool ask_used = true) {
  narrow_result r;
  BOOL* used = ask_used ? &r.used_default : nullptr;
  SetLastError(0);
  const int needed = WideCharToMultiByte(cp, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         default_char, used);
  if (needed == 0) return GetLastError();
  r.text.assign(static_cast<std::size_t>(needed), '\0');
  // Gets the same flag pointer as the counting call, so the result holds the value left by the
  // conversion itself.
  const int written = WideCharToMultiByte(cp, flags, wide.data(), static_cast<int>(wide.size()), r.text.data(),
                                          needed, default_char, used);
  if (written != needed) return GetLastError();
  return r;
}

TEST_F(code_page_test, BytesToWideText) {
  // `expected` holds either the text or the error code. Variants compare equal only when they hold
  // the same alternative, so an error never matches a text.
  struct decode_case {
    UINT cp;
    DWORD flags;
    std::string bytes;
    std::variant<std::wstring, DWORD> expected;
  };
  // Literals such as "a\xFF" "b" are split because a hex escape takes in every hex digit after it,
  // and b is one.
  const decode_case cases[] = {
      {CP_UTF8, 0, "h\xC3\xA9llo", L"h\u00E9llo"},
      {CP_UTF8, 0, "\xF0\x9F\x98\x80!", L"\U0001F600!"},  // one wide character outside the BMP
      {CP_UTF8, MB_ERR_INVALID_CHARS, "\xE2\x82\xAC\xF4\x8F\xBF\xBF", L"\u20AC\U0010FFFF"},
      {CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", L"\uFFFD"},  // a real U+FFFD is valid input
      {CP_UTF8, 0, "a\xFF" "b", L"a\uFFFDb"},
      {CP_UTF8, 0, "a\xE2\x82", L"a\uFFFD"},  // truncated sequence
      {CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF" "b", ERROR_NO_UNICODE_TRANSLATION},
      {CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\xAF", ERROR_NO_UNICODE_TRANSLATION},          // overlong
      {CP_UTF8, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", ERROR_NO_UNICODE_TRANSLATION},      // a surrogate
      {CP_UTF8, MB_ERR_INVALID_CHARS, "\xF4\x90\x80\x80", ERROR_NO_UNICODE_TRANSLATION},  // beyond U+10FFFF
      {1252, 0, "\x80\x8A\x9F\xE9\xFF", L"\u20AC\u0160\u0178\u00E9\u00FF"},
      {1252, MB_ERR_INVALID_CHARS, "\x81\x8D\x8F\x90\x9D", L"\u0081\u008D\u008F\u0090\u009D"},
      {437, 0, "\x82\x9E\xB0\xE1\xFF", L"\u00E9\u20A7\u2591\u00DF\u00A0"},
      {437, MB_PRECOMPOSED, "\x01\x7F", L"\u0001\u007F"},
      {28591, 0, "\x80\xA4\xFF", L"\u0080\u00A4\u00FF"},
      {20127, 0, "ok\xE9", L"ok\uFFFD"},
      {20127, MB_ERR_INVALID_CHARS, "ok\xE9", ERROR_NO_UNICODE_TRANSLATION},
      {CP_ACP, 0, "\x80", L"\u20AC"},
      {CP_THREAD_ACP, 0, "\x80", L"\u20AC"},
      {CP_OEMCP, 0, "\x80", L"\u00C7"},
      {CP_UTF8, MB_PRECOMPOSED, "a", ERROR_INVALID_FLAGS},
      {1252, MB_ERR_INVALID_CHARS | 0x100, "a", ERROR_INVALID_FLAGS},
      {1251, 0, "a", ERROR_INVALID_PARAMETER},
      {CP_UTF7, 0, "a", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // The trace lasts for one pass of the loop and names the input, since the rows have no names
    // of their own.
    SCOPED_TRACE(testing::Message() << "code page " << c.cp << ", input " << testing::PrintToString(c.bytes));
    EXPECT_EQ(to_wide(c.cp, c.flags, c.bytes), c.expected);
  }
}

TEST_F(code_page_test, WideTextToBytes) {
  struct encode_case {
    UINT cp;
    DWORD flags;
    std::wstring wide;
    std::variant<narrow_result, DWORD> expected;
  };
  // The flag is TRUE once any character was replaced by the default one: "café Æ" in 20127 gives
  // "cafe ?" with TRUE, although the é found a best fit. Best fit alone leaves it FALSE.
  const encode_case cases[] = {
      {1252, 0, L"\u20AC\u00E9\u0161", narrow_result{"\x80\xE9\x9A", FALSE}},
      {1252, 0, L"\u0101\u0142\u017C", narrow_result{"alz", FALSE}},  // best fit: the base letters
      {1252, WC_NO_BEST_FIT_CHARS, L"\u0101x", narrow_result{"?x", TRUE}},
      {1252, 0, L"\u4E2D\U0001F600", narrow_result{"??", TRUE}},  // no best fit
      {1252, 0, L"\u0081", narrow_result{"\x81", FALSE}},
      {437, 0, L"\u00E9\u00C8\u2591\u0100", narrow_result{"\x82" "E\xB0" "A", FALSE}},
      {437, 0, L"\u20AC", narrow_result{"?", TRUE}},
      {28591, 0, L"\u00FF\u0080\u0100", narrow_result{"\xFF\x80" "A", FALSE}},
      {20127, 0, L"caf\u00E9 \u00C6", narrow_result{"cafe ?", TRUE}},
      {CP_ACP, 0, L"\u20AC", narrow_result{"\x80", FALSE}},
      {CP_OEMCP, 0, L"\u00C7", narrow_result{"\x80", FALSE}},
      // A composite (base + combining acute): one default character under WC_DEFAULTCHAR, else separately.
      {1252, WC_COMPOSITECHECK | WC_DEFAULTCHAR, L"e\u0301x", narrow_result{"?x", TRUE}},
      {1252, WC_COMPOSITECHECK, L"e\u0301x", narrow_result{"e?x", TRUE}},
      {1252, WC_ERR_INVALID_CHARS, L"a", ERROR_INVALID_FLAGS},
      {1251, 0, L"a", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // The row's index stands in for the input, taken from its distance to the start of the array.
    SCOPED_TRACE(testing::Message() << "code page " << c.cp << ", case " << (&c - cases));
    EXPECT_EQ(to_narrow(c.cp, c.flags, c.wide), c.expected);
  }
  // A default character given by the caller takes the place of "?", and the flag still reports its
  // use.
  EXPECT_EQ(to_narrow(20127, 0, L"\u4E2Dx", "#"), (std::variant<narrow_result, DWORD>(narrow_result{"#x", TRUE})));
}

// Kept apart from the other encodings because UTF-8 accepts neither a default character nor the
// used flag; its rows therefore expect plain text.
TEST_F(code_page_test, WideTextToUtf8) {
  struct utf8_case {
    DWORD flags;
    std::wstring wide;
    std::variant<std::string, DWORD> expected;
  };
  // The surrogate rows build their strings from single units, since a literal cannot name a
  // surrogate. Without WC_ERR_INVALID_CHARS each lone one becomes U+FFFD, three bytes in UTF-8,
  // and with it the call fails.
  const utf8_case cases[] = {
      {0, L"h\u00E9\U0001F600", std::string("h\xC3\xA9\xF0\x9F\x98\x80")},
      {WC_ERR_INVALID_CHARS, L"\U0010FFFF", std::string("\xF4\x8F\xBF\xBF")},
      // A surrogate pair (text copied from UTF-16) is its character; lone surrogates are not.
      {WC_ERR_INVALID_CHARS, std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, std::string("\xF0\x9F\x98\x80")},
      {0, std::wstring{L'a', wchar_t(0xD800), L'b'}, std::string("a\xEF\xBF\xBD" "b")},
      {0, std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, std::string("\xEF\xBF\xBD\xEF\xBF\xBD")},
      {WC_ERR_INVALID_CHARS, std::wstring{L'a', wchar_t(0xDFFF)}, ERROR_NO_UNICODE_TRANSLATION},
      {WC_ERR_INVALID_CHARS, std::wstring{wchar_t(0x110000)}, ERROR_NO_UNICODE_TRANSLATION},
      {WC_NO_BEST_FIT_CHARS, L"a", ERROR_INVALID_FLAGS},
      {WC_COMPOSITECHECK, L"a", ERROR_INVALID_FLAGS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    const auto got = to_narrow(CP_UTF8, c.flags, c.wide, nullptr, false);
    if (std::holds_alternative<DWORD>(c.expected)) {
      EXPECT_EQ(got, (std::variant<narrow_result, DWORD>(std::get<DWORD>(c.expected))));
    } else {
      // Only the text is given, so the expected `used_default` is the initial -1 and matches a
      // call that was not asked for the flag.
      EXPECT_EQ(got, (std::variant<narrow_result, DWORD>(narrow_result{std::get<std::string>(c.expected)})));
    }
  }
  BOOL used = FALSE;
  SetLastError(0);
  // The default character and the flag pointer are tried one at a time, as either alone must be
  // enough for a refusal.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(code_page_test, CountsFollowTheWindowsRules) {
  // -1 counts the terminator and writes it.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80z", -1, nullptr, 0), 3);
  // The count of 3 above is one wide character for U+1F600, one for z and the terminator; it
  // relies on a wchar_t that holds any code point.
  wchar_t wide[8];
  // The # filler makes untouched elements visible; it is renewed before later conversions so
  // earlier output cannot be mistaken for new.
  std::fill(std::begin(wide), std::end(wide), L'#');
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80z", -1, wide, 3), 3);
  EXPECT_EQ(std::wstring(wide), L"\U0001F600z");
  // An explicit length converts exactly that many bytes, with no terminator.
  std::fill(std::begin(wide), std::end(wide), L'#');
  ASSERT_EQ(MultiByteToWideChar(1252, 0, "abc", 2, wide, 8), 2);
  // The buffer had room for a terminator, so the # still here shows that none was added.
  EXPECT_EQ(wide[2], L'#');
  std::fill(std::begin(wide), std::end(wide), L'#');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, nullptr, 0), 2);
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, wide, 2), 2);
  // Built with a length, because the buffer holds no terminator to stop at.
  EXPECT_EQ(std::wstring(wide, 3), L"ab#");
  SetLastError(0);
  // Three letters and the terminator need 4, so a size of 3 is one short.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // Four bytes for the character and one for the terminator; the call below with 4 has room for
  // the character but not for the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\U0001F600", -1, nullptr, 0, nullptr, nullptr), 5);
  char narrow[8] = {};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\U0001F600", -1, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // In 1252 each letter is one byte, so three letters and the terminator fill the offered size of
  // 4 exactly.
  ASSERT_EQ(WideCharToMultiByte(1252, 0, L"\u00E9t\u00E9", -1, narrow, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "\xE9t\xE9");
}

TEST_F(code_page_test, MalformedArgumentsAreRefused) {
  wchar_t wide[4];
  char narrow[4];
  // The call under test runs as an argument, before this body, so GetLastError here reads its
  // code. The last error must be cleared ahead of each check, not inside it, or the code would be
  // lost.
  auto check = [](int result, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  };
  SetLastError(0);
  check(MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4), "no input");
  SetLastError(0);
  check(MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4), "length 0");
  SetLastError(0);
  check(MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4), "length -2");
  SetLastError(0);
  check(MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -1), "negative size");
  SetLastError(0);
  // A null output is fine with size 0, where it asks for the count; a nonzero size promises a
  // buffer.
  check(MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4), "no output with a size");
  SetLastError(0);
  check(WideCharToMultiByte(1252, 0, nullptr, 1, narrow, 4, nullptr, nullptr), "no wide input");
  SetLastError(0);
  check(WideCharToMultiByte(1252, 0, L"a", 0, narrow, 4, nullptr, nullptr), "wide length 0");
  SetLastError(0);
  check(WideCharToMultiByte(1252, 0, L"a", 1, nullptr, 4, nullptr, nullptr), "no narrow output with a size");
}

// Runs the same calls on a machine whose two code pages both differ from the defaults, so a
// hard-coded 1252 or 437 would show.
class code_page_profile_test : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.ansi_code_page = 28591;
    p.oem_code_page = 65001;
    return p;
  }
};

TEST_F(code_page_test, DefaultCodePagesAreThoseOfAWesternMachine) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
}

TEST_F(code_page_profile_test, TheProfileChoosesTheMachinesCodePages) {
  EXPECT_EQ(GetACP(), 28591u);
  EXPECT_EQ(GetOEMCP(), 65001u);
  // Byte 0x80 tells the pages apart: U+0080 in 28591, the euro sign in 1252.
  EXPECT_EQ(to_wide(CP_ACP, 0, "\x80"), (std::variant<std::wstring, DWORD>(L"\u0080")));
  // As UTF-8 the two bytes are one character; a single-byte page would give two.
  EXPECT_EQ(to_wide(CP_OEMCP, 0, "\xC3\xA9"), (std::variant<std::wstring, DWORD>(L"\u00E9")));
  // The profile survives being written to machine.json and read back by another process.
  const auto doc = plx::platform::current_machine().profile().to_json();
  // One code page is checked in the document and the other after reading it back, so both
  // directions are exercised.
  EXPECT_EQ(doc["ansi_code_page"].asUInt(), 28591u);
  EXPECT_EQ(plx::platform::machine_profile::from_json(doc).oem_code_page, 65001u);
}

}  // namespace
