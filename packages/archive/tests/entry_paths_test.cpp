/*
 * Checks the path helpers on literal paths, without an archive: the normalised form, the
 * containment decision, comparison and joining.
 */
#include "packages/archive/entry_paths.h"

#include <gtest/gtest.h>

namespace plx::packers {
namespace {

TEST(EntryPaths, AreNormalisedWithBackslashesAndAFolderSeparator) {
  EXPECT_EQ(NormalizeEntryPath(L"a/b.txt", false), L"a\\b.txt");
  EXPECT_EQ(NormalizeEntryPath(L"a/", true), L"a\\");
  EXPECT_EQ(NormalizeEntryPath(L"a", true), L"a\\");
  EXPECT_EQ(NormalizeEntryPath(L"a/b/", false), L"a\\b");
}

// The refused cases climb with "..", start at a root or share, name a drive or stream, use a
// device name, or contain an empty or dotted part. "a\" passes because its one trailing separator
// is dropped, while "\" becomes empty and fails.
TEST(EntryPaths, OnlyPathsOfPlainNamesStayInsideTheTarget) {
  const struct {
    const wchar_t* path;
    bool inside;
  } cases[] = {
      {L"a\\b.txt", true},      {L"a\\", true},      {L"f.txt", true},      {L"..\\evil.txt", false},
      {L"a\\..\\..\\x", false}, {L"a\\.\\x", false}, {L"\\abs.txt", false}, {L"\\\\server\\s\\x", false},
      {L"C:\\x.txt", false},    {L"C:x.txt", false}, {L"a\\\\b", false},    {L"a\\b:stream", false},
      {L"a\\NUL.txt", false},   {L"a\\...", false},  {L"", false},          {L"\\", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsContainedEntryPath(c.path), c.inside) << testing::PrintToString(std::wstring(c.path));
  }
}

// The joins start from a folder without and with a trailing "\"; both must give a single
// separator.
TEST(EntryPaths, CompareAsTheFileSystemDoes) {
  EXPECT_TRUE(SameEntryPath(L"A\\B.txt", L"a/b.TXT"));
  EXPECT_FALSE(SameEntryPath(L"a\\b.txt", L"a\\b.tx"));
  EXPECT_EQ(JoinEntryPath(L"C:\\x", L"d\\f.txt"), L"C:\\x\\d\\f.txt");
  EXPECT_EQ(JoinEntryPath(L"C:\\x\\", L"f"), L"C:\\x\\f");
}

}  // namespace
}  // namespace plx::packers
