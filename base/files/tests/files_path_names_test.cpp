// Path texts: names, stems, parents, joining, splitting and relative paths.
#include <gtest/gtest.h>

#include "base/files/paths/path_names.h"

namespace plx::files {
namespace {

TEST(PathNames, NamesStemsAndParents) {
  struct row {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* stem;
    const wchar_t* parent;
  } rows[] = {
      {L"C:\\dir\\archive.tar.gz", L"archive.tar.gz", L"archive.tar", L"C:\\dir"},
      {L"C:\\dir/.profile", L".profile", L"", L"C:\\dir"},
      {L"README", L"README", L"README", L""},
      {L"C:\\", L"", L"", L""},
      {L"C:\\dir\\", L"", L"", L"C:"},
      {L"C:/a/b/", L"", L"", L"C:/a"},
      {L"\\\\server\\share\\f.txt", L"f.txt", L"f", L"\\\\server\\share"},
      {L"a.b\\c", L"c", L"c", L"a.b"},
      {L"", L"", L"", L""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(get_file_name(r.path), r.name) << r.path;
    EXPECT_EQ(get_file_stem(r.path), r.stem) << r.path;
    EXPECT_EQ(get_parent_directory(r.path), r.parent) << r.path;
  }
}

TEST(PathNames, TrailingSeparators) {
  EXPECT_EQ(remove_trailing_separator(L"C:\\a\\"), L"C:\\a");
  EXPECT_EQ(remove_trailing_separator(L"C:\\a/"), L"C:\\a");
  EXPECT_EQ(remove_trailing_separator(L"C:\\a\\\\"), L"C:\\a\\");  // one only
  EXPECT_EQ(remove_trailing_backslash(L"C:\\a\\"), L"C:\\a");
  EXPECT_EQ(remove_trailing_backslash(L"C:\\a/"), L"C:\\a/");
  EXPECT_EQ(remove_trailing_separator(L""), L"");
}

TEST(PathNames, CombineJoinsWithOneSeparator) {
  struct row {
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* joined;
  } rows[] = {
      {L"C:\\a", L"b.txt", L"C:\\a\\b.txt"},
      {L"C:\\a\\", L"b", L"C:\\a\\b"},
      {L"C:\\a", L"\\b", L"C:\\a\\b"},
      {L"C:\\a/", L"b", L"C:\\a/b"},
      // Both sides bring a separator: both stay.
      {L"C:\\a\\", L"\\b", L"C:\\a\\\\b"},
      {L"\"C:\\Program Files\"  \t", L"x.exe", L"\"C:\\Program Files\\x.exe\""},
      {L"  C:\\a  ", L"b", L"C:\\a\\b"},
      {L"", L"  b ", L"  b "},
      {L"   ", L"b", L"b"},
      {L"C:\\a", L"", L"C:\\a"},
      {L"\"C:\\a\"", L"", L"\"C:\\a\""},
      {L"\"", L"b", L"\"\\b"},  // a lone quote is no quoting
      {L"\"\"", L"b", L"\"b\""},
  };
  for (const row& r : rows) EXPECT_EQ(combine_path(r.first, r.second), r.joined) << r.first << " + " << r.second;
  const wchar_t text[] = L"C:\\dirXX";
  EXPECT_EQ(combine_path(text, 6, L"fileYY", 4), L"C:\\dir\\file");
}

TEST(PathNames, SplitDropsEmptyComponents) {
  EXPECT_EQ(split_path(L"C:\\a//b\\\\c\\"), (std::vector<std::wstring>{L"C:", L"a", L"b", L"c"}));
  EXPECT_EQ(split_path(L"\\\\server\\share"), (std::vector<std::wstring>{L"server", L"share"}));
  EXPECT_TRUE(split_path(L"\\/").empty());
}

TEST(PathNames, RelativePaths) {
  struct row {
    const wchar_t* base;
    const wchar_t* target;
    bool ok;
    const wchar_t* relative;
  } rows[] = {
      // Going up and down (3 components) is no shorter than from the root (3): from the root.
      {L"C:\\a\\b", L"C:\\a\\c\\d.txt", true, L"\\a\\c\\d.txt"},
      {L"C:\\a\\b\\c\\d\\e", L"C:\\a\\b\\c\\x\\y\\z", true, L"..\\..\\x\\y\\z"},
      {L"C:\\a\\b\\c\\d", L"C:\\a\\b\\c\\x.txt", true, L"..\\x.txt"},
      {L"C:\\a\\b\\c\\d", L"C:\\a\\b\\x\\y\\z.txt", true, L"\\a\\b\\x\\y\\z.txt"},
      {L"C:\\a", L"C:\\a\\b\\", true, L".\\b\\"},
      {L"C:\\A\\B", L"c:\\a\\b\\f", true, L".\\f"},
      {L"C:\\a\\b\\c", L"C:\\x", true, L"\\x"},
      {L"a\\b", L"a\\c", true, L"..\\c"},
      {L"C:\\a", L"D:\\a", false, L"unchanged"},
  };
  for (const row& r : rows) {
    std::wstring relative = L"unchanged";
    EXPECT_EQ(make_relative_path(r.base, r.target, relative), r.ok) << r.base << " -> " << r.target;
    EXPECT_EQ(relative, r.relative) << r.base << " -> " << r.target;
  }
}

TEST(PathNames, AppendPathPartKeepsExactlyOneSeparatorAtTheJunction) {
  struct join_case {
    const wchar_t* target;
    const wchar_t* part;
    const wchar_t* expected;
  };
  const join_case cases[] = {
      {L"C:\\a\\", L"\\b", L"C:\\a\\b"},
      {L"C:\\a", L"b", L"C:\\a\\b"},
      {L"C:\\a\\\\", L"b", L"C:\\a\\\\b"},  // a doubled separator stays
      {L"C:\\a\\", L"\\\\b", L"C:\\a\\\\b"},  // only one character is dropped
      {L"", L"\\b", L"\\b"},
      {L"C:\\a", L"", L"C:\\a"},
      {L"C:/a/", L"/b", L"C:/a/b"},
      {L"C:\\a/", L"\\b", L"C:\\a/b"},
      {L"C:\\a", L"/b", L"C:\\a/b"},
      {L"C:\\a/", L"b", L"C:\\a/b"},
      {L" \"C:\\a\" ", L" b", L" \"C:\\a\" \\ b"},  // blanks and quotes are not touched
  };
  for (const auto& c : cases) {
    std::wstring target = c.target;
    AppendPathPart(target, c.part);
    EXPECT_EQ(c.expected, target) << c.target << " + " << c.part;
    std::wstring joined = c.target;
    JoinPath(joined, c.part);
    EXPECT_EQ(c.expected, joined);
    EXPECT_EQ(c.expected, CombinePath(c.target, c.part));
  }
}

}  // namespace
}  // namespace plx::files
