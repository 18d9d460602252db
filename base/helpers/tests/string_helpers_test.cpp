// Splitting, finding, trimming, replacing and wide formatting of the string helpers.
#include "base/helpers/string_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plx::strings {
namespace {

using pieces = std::vector<std::string>;

TEST(string_helpers, find_first_of_compares_bytes_from_the_start_position) {
  struct find_case {
    std::string text;
    std::size_t start;
    std::string delimiters;
    std::ptrdiff_t expected;
  };
  const find_case cases[] = {
      {"a,b;c", 0, ";,", 1},
      {"a,b;c", 2, ";,", 3},
      {"a,b;c", 4, ";,", -1},
      {"a,b;c", 5, ",", -1},      // start at the end
      {"a,b;c", 99, ",", -1},     // start past the end
      {"a,b;c", 0, "", -1},       // no delimiters
      {"x\xC3\xA9y", 0, "\xA9", 2},  // a byte of a UTF-8 sequence is a byte like any other
      {std::string("a\0b", 3), 0, std::string("\0", 1), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FindFirstOf(c.text, c.start, c.delimiters)) << c.text << " from " << c.start;
  }
}

TEST(string_helpers, split_keeps_or_drops_empty_pieces) {
  struct split_case {
    const char* text;
    const char* delimiters;
    pieces kept;
    pieces dropped;
  };
  const split_case cases[] = {
      {"a\t\tb", "\t", {"a", "", "b"}, {"a", "b"}},
      {"abc", "\t", {"abc"}, {"abc"}},
      {"", "\t", {""}, {}},
      {"\ta\t", "\t", {"", "a", ""}, {"a"}},
      {"a,b;c", ",;", {"a", "b", "c"}, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.kept, Split(true, c.text, c.delimiters));
    EXPECT_EQ(c.dropped, Split(false, c.text, c.delimiters));
  }
  pieces appended{"before"};
  SplitInto(appended, true, "x,y", ",");
  EXPECT_EQ((pieces{"before", "x", "y"}), appended);
}

TEST(string_helpers, replace_all_makes_one_pass_without_rescanning) {
  struct replace_case {
    std::string text;
    std::string from;
    std::string to;
    std::string expected;
  };
  const replace_case cases[] = {
      {"a\r\r\nb", "\r\n", "\n", "a\r\nb"},  // the pair the replacement forms stays
      {"aaa", "a", "aa", "aaaaaa"},          // growing: the inserted text is not searched again
      {"abcabc", "abc", "", ""},
      {"abc", "", "x", "abc"},
      {"abc", "z", "x", "abc"},
      {"x.y.z", ".", "::", "x::y::z"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceAll(text, c.from, c.to);
    EXPECT_EQ(c.expected, text) << c.text;
  }
}

TEST(string_helpers, format_w_formats_wide_text_of_any_length) {
  std::wstring target = L"old";
  FormatW(target, L"%ls-%d-%04x", L"name", -5, 0xAB);
  EXPECT_EQ(L"name--5-00ab", target);
  const std::wstring long_text(5000, L'q');
  FormatW(target, L"[%ls]", long_text.c_str());
  EXPECT_EQ(L"[" + long_text + L"]", target);
  FormatW(target, L"%ls", L"");
  EXPECT_EQ(L"", target);
  FormatW(target, L"%ls", L"a\U0001F600b");
  EXPECT_EQ(L"a\U0001F600b", target);
}

TEST(string_helpers, trim_chars_strips_set_bytes_from_both_ends_only) {
  struct trim_case {
    std::string text;
    std::string chars;
    std::string expected;
  };
  const std::vector<trim_case> cases = {
      {"  x\t", " \t", "x"},
      {" \t \t", " \t", ""},
      {"", " ", ""},
      {"a b", " ", "a b"},        // inner bytes stay
      {"xxaxx", "x", "a"},
      {"abc", "", "abc"},         // an empty set trims nothing
      {"\xC3\xA9\xC3", "\xC3", "\xA9"},  // byte by byte, not by character
      {std::string("\0a\0", 3), std::string("\0", 1), "a"},
  };
  for (const trim_case& c : cases) {
    std::string text = c.text;
    std::string& result = text::TrimChars(text, c.chars);
    EXPECT_EQ(&result, &text) << "the same text is returned";
    EXPECT_EQ(c.expected, text) << c.text;
  }
}

}  // namespace
}  // namespace plx::strings
