#include <array>
#include <stdexcept>
#include <utility>
#include <cstdint>
#include <list>
#include <locale>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/strings/compare.h"
#include "framework/strings/hex.h"
#include "framework/strings/wide_text.h"

namespace plx::strings {
namespace {

TEST(hex_text, digits_case_and_separators) {
  const std::uint8_t bytes[] = {0x00, 0xAB, 0x10};
  struct hex_case {
    std::size_t size;
    bool lower;
    const char* separator;
    const char* expected;
  };
  const hex_case cases[] = {
      {3, false, ":", "00:AB:10"}, {3, true, "", "00ab10"}, {3, true, ", ", "00, ab, 10"},
      {1, false, ":", "00"},       {2, false, "", "00AB"},  {0, true, ":", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(BytesToHex(bytes, c.size, c.lower, c.separator), c.expected);
    const std::string expected(c.expected);
    const std::string separator(c.separator);
    EXPECT_EQ(BytesToHexW(bytes, c.size, c.lower, std::wstring(separator.begin(), separator.end())),
              std::wstring(expected.begin(), expected.end()));
  }
  EXPECT_EQ(BytesToHexStringW({0xDE, 0xAD, 0xBE, 0xEF, 0x01}), L"deadbeef01");
  EXPECT_EQ(BytesToHexStringW({}), L"");
}

TEST(hex_text, decoding_takes_pairs_of_either_case_and_refuses_anything_else) {
  const std::vector<std::uint8_t> stale = {1, 2, 3};
  struct decode_case {
    const char* text;
    bool good;
    std::vector<std::uint8_t> bytes;
  };
  const decode_case cases[] = {
      {"00ff10", true, {0x00, 0xFF, 0x10}},
      {"aBcD", true, {0xAB, 0xCD}},
      {"", true, {}},
      {"abc", false, {}},
      {"g0", false, {}},
      {"0g", false, {}},
      {"00:1", false, {}},
      {"00zz11", false, {}},
      {"\xC3\xB6", false, {}},  // outside ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::uint8_t> narrow = stale;
    EXPECT_EQ(HexStringToBytes(std::string_view(c.text), narrow), c.good);
    EXPECT_EQ(narrow, c.bytes);
    const std::string text = c.text;
    std::vector<std::uint8_t> wide = stale;
    EXPECT_EQ(HexStringToBytes(std::wstring(text.begin(), text.end()), wide), c.good);
    EXPECT_EQ(wide, c.bytes);
  }
  // A wide character is not read by its low byte alone (U+0130 and U+0A61 end in the bytes of '0' and 'a').
  for (const wchar_t* text : {L"\u01300", L"0\u0A61"}) {
    std::vector<std::uint8_t> bytes = stale;
    EXPECT_FALSE(HexStringToBytes(std::wstring_view(text), bytes));
    EXPECT_TRUE(bytes.empty());
  }
  // Into a room of fixed size: only a text of exactly that many bytes is taken, and a refused one leaves the
  // room as it was.
  using room_type = std::array<std::uint8_t, 3>;
  const room_type untouched = {7, 7, 7};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    room_type room = untouched;
    const bool fits = c.good && c.bytes.size() == room.size();
    EXPECT_EQ(HexStringToBytes(std::string_view(c.text), std::span(room)), fits);
    const room_type expected = fits ? room_type{c.bytes[0], c.bytes[1], c.bytes[2]} : untouched;
    EXPECT_EQ(room, expected);
  }
  for (const char* text : {"00ff1000", "00ff1", "00f"}) {
    room_type room = untouched;
    EXPECT_FALSE(HexStringToBytes(std::string_view(text), std::span(room))) << text;
    EXPECT_EQ(room, untouched) << text;
  }
}

TEST(hex_text, wide_decoding_with_a_separator_skips_it_and_throws_on_a_bad_digit) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(plx::strings::HexToBytesW(L"7856341200000000", 0), (Bytes{0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
  EXPECT_EQ(plx::strings::HexToBytesW(L"aB-Cd", 1), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(plx::strings::HexToBytesW(L"ab??cd", 2), (Bytes{0xAB, 0xCD}));  // the separator is not looked at
  for (const auto& [text, separator] : {std::pair{L"", 0}, {L"abc", 0}, {L"ab-c", 1}, {L"ab-", 1}}) {
    EXPECT_TRUE(plx::strings::HexToBytesW(text, separator).empty()) << separator;
  }
  for (const wchar_t* text : {L"7856341G", L"g0", L"0\u0130"}) {
    try {
      plx::strings::HexToBytesW(text, 0);
      ADD_FAILURE() << "no throw";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "invalid hex_char_value<wchar_t>");
    }
  }
}

TEST(join_wide, elements_with_the_separator_between) {
  struct join_case {
    std::vector<std::wstring> elements;
    const wchar_t* separator;
    std::wstring expected;
  };
  const join_case cases[] = {
      {{L"a", L"", L"b"}, L", ", L"a, , b"},
      {{L"only"}, L", ", L"only"},
      {{}, L", ", L""},
      {{L"a", L"b"}, nullptr, L"ab"},
      {{L"a", L"b", L"\U0001F600"}, L"\U0001F600", L"a\U0001F600b\U0001F600\U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.expected));
    EXPECT_EQ(JoinWide(c.elements, c.separator), c.expected);
    EXPECT_EQ(JoinWide(c.elements.begin(), c.elements.end(), c.separator), c.expected);
  }
  // A separator of a given length, and a range of another element type.
  const std::list<std::wstring_view> views{L"x", L"y", L"z"};
  EXPECT_EQ(JoinWide(views, L"--ignored", 2), L"x--y--z");
  const wchar_t* pointers[] = {L"p", L"q"};
  EXPECT_EQ(JoinWide(pointers, L"+"), L"p+q");
}

TEST(replace_all_wide, every_occurrence_once) {
  struct replace_case {
    std::wstring text;
    std::wstring find;
    std::wstring replacement;
    std::wstring expected;
  };
  const replace_case cases[] = {
      {L"aaa", L"a", L"aa", L"aaaaaa"},
      {L"aaa", L"", L"x", L"aaa"},
      {L"abcabc", L"abc", L"x", L"xx"},
      {L"abc", L"z", L"longer", L"abc"},
      {L"aa", L"a", L"ba", L"baba"},
      {L"aaaa", L"aa", L"a", L"aa"},
      {L"x\U0001F600y\U0001F600", L"\U0001F600", L"-", L"x-y-"},
      {L"", L"a", L"b", L""},
      {L"remove me", L" me", L"", L"remove"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text + L" / " + c.find));
    std::wstring text = c.text;
    ReplaceAllWide(text, c.find, c.replacement);
    EXPECT_EQ(text, c.expected);
  }
}

// Folds the Latin-1 capital E with acute (0xC9) to its small form (0xE9), as a Latin-1 locale would.
class latin1_ctype : public std::ctype<char> {
 protected:
  char do_tolower(char c) const override {
    if (static_cast<unsigned char>(c) == 0xC9) return static_cast<char>(0xE9);
    return std::ctype<char>::do_tolower(c);
  }
  const char* do_tolower(char* low, const char* high) const override {
    for (; low != high; ++low) *low = do_tolower(*low);
    return high;
  }
};

TEST(compare_no_case, results_in_the_classic_locale) {
  struct compare_case {
    std::string first;
    std::string second;
    int expected;
  };
  const compare_case cases[] = {
      {"TRUE", "true", 0}, {"abc", "abcd", -1}, {"abcd", "ABC", 1}, {"b", "A", 1},
      {"a", "B", -1},      {"", "", 0},         {"", "a", -1},      {"\x80", "a", -1},  // bytes are signed
      {"[", "A", -1},  // the second text is folded as well: '[' lies between 'Z' and 'a'
      {"\xC9", "\xE9", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " / " + c.second);
    EXPECT_EQ(CompareNoCase(std::locale::classic(), c.first.data(), c.first.size(), c.second.data(),
                            c.second.size()),
              c.expected);
  }
}

TEST(compare_no_case, another_locale_folds_through_its_classification) {
  const std::locale latin1(std::locale::classic(), new latin1_ctype);
  EXPECT_EQ(CompareNoCase(latin1, "caf\xC9", 4, "caf\xE9", 4), 0);
  EXPECT_EQ(CompareNoCase(latin1, "TRUE", 4, "true", 4), 0);
  EXPECT_EQ(CompareNoCase(latin1, "b", 1, "A", 1), 1);
}

}  // namespace
}  // namespace plx::strings
