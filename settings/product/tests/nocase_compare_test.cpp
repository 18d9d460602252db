/*
 * Runs compare() over a table of strings, lengths, limits and locales, checking only the sign of
 * the result, and then checks that a null on either side throws std::invalid_argument with a
 * message naming that side.
 */
#include "settings/product/storage/nocase_compare.h"

#include <gtest/gtest.h>

#include <locale>
#include <stdexcept>
#include <string>

namespace {

using plx::nocase::compare;

// A locale whose ctype<wchar_t> lowers the Latin-1 capitals as well as the ASCII ones.
struct latin1_ctype : std::ctype<wchar_t> {
  wchar_t do_tolower(wchar_t c) const override {
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<wchar_t>(c + 32);
    return c;
  }
  // The facet has a single-character and a range form, each virtual; overriding both makes them
  // fold alike whichever one is called.
  const wchar_t* do_tolower(wchar_t* begin, const wchar_t* end) const override {
    for (wchar_t* c = begin; c != end; ++c) *c = do_tolower(*c);
    return end;
  }
};

// Reduces a result to -1, 0 or 1, so the table does not depend on its size: -5 gives 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(NocaseCompare, Table) {
  const std::locale classic = std::locale::classic();
  // The locale owns the facet and deletes it with its last copy, so there is no delete here.
  const std::locale latin1(classic, new latin1_ctype);
  const std::wstring name = L"Settings.INI";
  const struct {
    const wchar_t* left;
    const wchar_t* right;
    // -1 reads up to the NUL; with 3 and 3, "abcdef" and "abcxyz" compare equal.
    std::ptrdiff_t left_length, right_length;
    // Limits both sides further: "ab" and "abc" are equal at 2 but not at 10.
    std::size_t max_count;
    const std::locale* locale;
    int expected;
  } cases[] = {
      {name.c_str() + name.size() - 4, L".ini", 4, 4, 4, &classic, 0},
      {L"ab", L"abc", -1, -1, 10, &classic, -1},
      {L"abc", L"ab", -1, -1, 10, &classic, 1},
      {L"ab", L"abc", -1, -1, 2, &classic, 0},
      {L"ABD", L"abc", -1, -1, 10, &classic, 1},
      {L"abcdef", L"abcxyz", 3, 3, 10, &classic, 0},
      {L"\u00c9", L"\u00e9", -1, -1, 10, &classic, -1},  // only ASCII folds in the classic locale
      {L"\u00c9t\u00c9", L"\u00e9t\u00e9", -1, -1, 10, &latin1, 0},
      {L"a", L"\u00e9", -1, -1, 10, &latin1, -1},
      {L"", L"", -1, -1, 10, &classic, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compare(c.left, c.right, c.left_length, c.right_length, c.max_count, *c.locale)), c.expected)
        << std::string(c.left, c.left + std::wcslen(c.left)).size() << " / max " << c.max_count;
  }
  for (const bool left_null : {true, false}) {
    try {
      compare(left_null ? nullptr : L"x", left_null ? L"x" : nullptr, -1, -1, 1, classic);
      ADD_FAILURE() << "no throw";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), left_null ? "nocase::compare left nullparam" : "nocase::compare right nullparam");
    }
  }
}

}  // namespace
