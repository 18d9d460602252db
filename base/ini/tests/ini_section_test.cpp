#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/ini/ini_section.h"
#include "platform/base/errors.h"

namespace {

using plx::ini::ini_section;
using names = std::vector<std::wstring>;

TEST(IniSection, GetSectionCreatesEveryLevelAndEmptyComponents) {
  ini_section root;
  ini_section& b = root.get_section(L"a.b");
  EXPECT_EQ(&root.get_section(L"A.B"), &b);
  EXPECT_EQ(root.get_section_names(), names{L"a"});
  EXPECT_EQ(root.find_section(L"a").get_section_names(), names{L"b"});

  // Each dot separates two components, so doubled, leading and trailing dots name empty sections.
  ini_section other;
  other.get_section(L"x..y");
  other.get_section(L".z");
  other.get_section(L"w.");
  EXPECT_EQ(other.get_section_names(), (names{L"", L"w", L"x"}));
  EXPECT_EQ(other.find_section(L"x").get_section_names(), names{L""});
  EXPECT_EQ(other.find_section(L"w").get_section_names(), names{L""});
  EXPECT_NE(other.find_section_or_null(L".z"), nullptr);
}

TEST(IniSection, FindSectionCreatesNothingAndTreatsDotRunsAsOne) {
  ini_section root;
  ini_section& c = root.get_section(L"a.b.c");
  struct row {
    const wchar_t* path;
    const ini_section* expected;
  };
  const row rows[] = {
      {L"a.b.c", &c},        {L"A.b.C", &c},     {L"a..b...c", &c}, {L"a.b.c.", &c},
      {L"a.b.c.d", nullptr}, {L"a.x", nullptr},  {L"", nullptr},    {L"b", nullptr},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(root.find_section_or_null(r.path), r.expected) << std::string(r.path, r.path + wcslen(r.path));
  }
  // The shared empty section stands in for a missing one, and reading it gives the defaults.
  const ini_section& missing = root.find_section(L"nope.deeper");
  EXPECT_EQ(&missing, &ini_section::shared_empty());
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(missing.get_int(L"k", 7), 7);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(root.get_section_names(), names{L"a"});  // nothing was created
  EXPECT_TRUE(root.HasSection(L"a.b"));
  EXPECT_FALSE(root.HasSection(L"a.c"));
}

TEST(IniSection, OtherSeparatorsSplitPathsToo) {
  ini_section root;
  ini_section& b = root.get_section(L"a.b");
  EXPECT_EQ(root.find_section_or_null(L"a/b", L"/."), &b);
  EXPECT_EQ(root.find_section_or_null(L"a/./b", L"/."), &b);
  EXPECT_EQ(root.find_section_or_null(L"a/b"), nullptr);  // "/" is no separator by default
}

TEST(IniSection, NumberAndTextGettersReportThroughTheLastError) {
  ini_section s;
  const wchar_t* const values[][2] = {
      {L"plain", L"42"},      {L"padded", L"  42xyz"}, {L"negative", L"-17"}, {L"plus", L"+5"},
      {L"text", L"xyz"},      {L"empty", L""},         {L"big", L"99999999999"},
      {L"huge", L"99999999999999999999"},
  };
  for (const auto& v : values) s.set_string(v[0], v[1]);

  struct row {
    const wchar_t* key;
    std::int64_t int32;  // with default -1
    std::int64_t int64;  // with default -1
    DWORD int32_error;
    DWORD int64_error;
  };
  const row rows[] = {
      {L"plain", 42, 42, ERROR_SUCCESS, ERROR_SUCCESS},
      {L"padded", 42, 42, ERROR_SUCCESS, ERROR_SUCCESS},
      {L"negative", -17, -17, ERROR_SUCCESS, ERROR_SUCCESS},
      {L"plus", 5, 5, ERROR_SUCCESS, ERROR_SUCCESS},
      {L"text", -1, -1, ERROR_INVALID_DATATYPE, ERROR_INVALID_DATATYPE},
      {L"empty", -1, -1, ERROR_INVALID_DATATYPE, ERROR_INVALID_DATATYPE},
      {L"big", -1, 99999999999, ERROR_INVALID_DATATYPE, ERROR_SUCCESS},
      {L"huge", -1, -1, ERROR_INVALID_DATATYPE, ERROR_INVALID_DATATYPE},
      {L"missing", -1, -1, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {L"PLAIN", 42, 42, ERROR_SUCCESS, ERROR_SUCCESS},
  };
  for (const auto& r : rows) {
    const std::string name(r.key, r.key + wcslen(r.key));
    SetLastError(12345);
    EXPECT_EQ(s.get_int(r.key, -1), r.int32) << name;
    EXPECT_EQ(GetLastError(), r.int32_error) << name;
    SetLastError(12345);
    EXPECT_EQ(s.get_int64(r.key, -1), r.int64) << name;
    EXPECT_EQ(GetLastError(), r.int64_error) << name;
  }

  SetLastError(12345);
  EXPECT_EQ(s.get_string(L"Padded", L"d"), L"  42xyz");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(s.get_string(L"missing", L"d"), L"d");
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(IniSection, SettersKeepTheFirstSpellingOfAName) {
  ini_section s;
  s.set_string(L"Name", L"1");
  s.SetString(L"NAME", L"2");
  s.SetInt(L"count", -9000000000);
  s.SetInt(L"Zero", 0);
  EXPECT_EQ(s.get_key_names(), (names{L"count", L"Name", L"Zero"}));
  EXPECT_EQ(s.get_string(L"name", L""), L"2");
  EXPECT_EQ(s.get_string(L"COUNT", L""), L"-9000000000");
  EXPECT_EQ(s.get_string(L"zero", L""), L"0");
  EXPECT_EQ(s.keys().erase(L"nAmE"), 1u);
  EXPECT_EQ(s.keys().erase(L"name"), 0u);
}

TEST(IniSection, NamesFoldOnlyAsciiLettersWhateverTheLocale) {
  // A locale whose case mapping knows more than ASCII must not change which names are the same.
  const char* chosen = std::setlocale(LC_ALL, "C.UTF-8");
  struct row {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  };
  const row rows[] = {
      {L"Setup", L"sETUP", true},
      {L"\u00c4rger", L"\u00e4rger", false},  // A and a with diaeresis are different names
      {L"I", L"i", true},
      {L"\u0130", L"i", false},  // dotted capital I
      {L"[", L"{", false},       // neighbours of the letters do not fold
      {L"@", L"`", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(plx::ini::same_name(r.a, r.b), r.same) << static_cast<unsigned>(r.a[0]);
  }
  if (chosen) std::setlocale(LC_ALL, "C");

  // Letters fold to lower case, so "_" (0x5F, between "Z" and "a") sorts before every letter; a prefix sorts
  // first and units compare unsigned.
  ini_section s;
  for (const wchar_t* k : {L"b", L"_", L"A", L"ab", L"\U0001F600", L"a"}) s.set_string(k, L"");
  EXPECT_EQ(s.get_key_names(), (names{L"_", L"A", L"ab", L"b", L"\U0001F600"}));
}

}  // namespace
