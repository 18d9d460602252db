#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/root/queries/text_conversion.h"
#include "platform/base/errors.h"

namespace {

using plx::root::Utf16ToUtf8;

struct conversion_case {
  const char* label;
  std::wstring text;
  int length;  // -1: up to the terminator
  DWORD result;
  std::string utf8;
};

const conversion_case k_cases[] = {
    {"Ascii", L"abc", -1, 0, "abc"},
    {"Empty", L"", -1, 0, ""},
    {"TwoAndThreeBytes", L"\u00E9\u20AC", -1, 0, "\xC3\xA9\xE2\x82\xAC"},
    {"AboveBmp", L"\U0001F600", -1, 0, "\xF0\x9F\x98\x80"},
    {"SurrogatePairCombines", std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00)}, -1, 0, "a\xF0\x9F\x98\x80"},
    {"LoneFirstHalf", std::wstring{wchar_t(0xD800), L'x'}, -1, 0, "\xED\xA0\x80x"},
    {"LoneSecondHalf", std::wstring{L'x', wchar_t(0xDC01)}, -1, 0, "x\xED\xB0\x81"},
    {"FirstHalfLastOfSix", std::wstring{L'a', L'b', L'c', L'd', L'e', wchar_t(0xD83D)}, -1, ERROR_INVALID_DATA,
     "abcde"},
    {"LengthCutsBeforeHalf", std::wstring{L'a', L'b', wchar_t(0xD83D), wchar_t(0xDE00)}, 2, 0, "ab"},
    {"LengthEndsOnFirstHalf", std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00)}, 2, ERROR_INVALID_DATA, "a"},
    {"LengthIgnoresTerminator", std::wstring{L'a', L'\0', L'b'}, 3, 0, std::string("a\0b", 3)},
    {"OutOfRange", std::wstring{wchar_t(0x110000)}, -1, 0, "\xEF\xBF\xBD"},
};

class Utf16ToUtf8Cases : public ::testing::TestWithParam<conversion_case> {};

TEST_P(Utf16ToUtf8Cases, Converts) {
  const conversion_case& c = GetParam();
  char buffer[32];
  std::memset(buffer, 0x55, sizeof buffer);
  EXPECT_EQ(Utf16ToUtf8(c.text.c_str(), c.length, buffer, sizeof buffer), c.result);
  EXPECT_EQ(std::string(buffer, c.utf8.size()), c.utf8);
  EXPECT_EQ(buffer[c.utf8.size()], '\0');
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf16ToUtf8Cases, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Utf16ToUtf8Buffer, TooSmallCutsAtAWholeSequence) {
  char buffer[6];
  // "ab€c": the euro sign (3 bytes) no longer fits after "ab" with the terminator in 5 bytes.
  EXPECT_EQ(Utf16ToUtf8(L"ab\u20ACc", -1, buffer, 5), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(Utf16ToUtf8(L"ab\u20ACc", -1, buffer, 6), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(buffer, "ab\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(L"abc", -1, buffer, 3), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(Utf16ToUtf8(L"abc", -1, buffer, 4), ERROR_SUCCESS);
  EXPECT_EQ(Utf16ToUtf8(L"x", -1, buffer, 1), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(buffer, "");
}

TEST(Utf16ToUtf8Buffer, MissingArguments) {
  char buffer[4] = "zz";
  EXPECT_EQ(Utf16ToUtf8(nullptr, -1, buffer, sizeof buffer), 160u);
  EXPECT_EQ(Utf16ToUtf8(L"a", -1, nullptr, 4), 160u);
  EXPECT_EQ(Utf16ToUtf8(L"a", -1, buffer, 0), 160u);
  EXPECT_STREQ(buffer, "zz");
}

}  // namespace
