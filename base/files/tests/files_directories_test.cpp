// Existence tests, directory trees (creating, copying, removing) and enumeration, with links in the trees.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/files/directories/directories.h"
#include "base/files/directories/directory_enum.h"
#include "base/files/tests/files_fixture.h"
#include "framework/exceptions/exceptions.h"

namespace plx::files {
namespace {

using testing::files_test;

// Tests existence checks and the creation, listing, copying and removal of directory trees.
// make_tree builds a small tree whose link sub\back points to the tree's own root, so code that
// entered links would go round in a loop. listed runs the enumeration on that tree and returns
// paths relative to it, which the expectations compare. Failures show up in two ways: some
// functions return false, others throw with the path in the message.
class Directories : public files_test {
 protected:
  // C:\Work\tree: a.txt, b.log, sub\c.txt, sub\deep\d.txt, and the link sub\back to the tree itself.
  void make_tree(bool junction = true) {
    put("tree/a.txt");
    put("tree/b.log");
    put("tree/sub/c.txt");
    put("tree/sub/deep/d.txt");
    if (junction) {
      ASSERT_TRUE(testing::make_junction(work("tree/sub/back"), work("tree")));
    } else {
      ASSERT_TRUE(CreateSymbolicLinkW(work("tree/sub/back").c_str(), work("tree").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY));
    }
  }
  std::vector<std::wstring> listed(const std::wstring& mask, bool recursive, bool skip_directories) {
    std::vector<std::wstring> out;
    enum_directory(work("tree"), out, mask, recursive, skip_directories);
    // Cuts off the folder and the backslash after it: C:\Work\tree has 12 characters, so
    // substr(13) turns C:\Work\tree\sub\c.txt into sub\c.txt.
    for (auto& p : out) p = p.substr(work("tree").size() + 1);
    return out;
  }
};

TEST_F(Directories, ExistenceOfFilesDirectoriesAndObjects) {
  put("f.txt");
  ASSERT_TRUE(CreateSymbolicLinkW(work("dangling").c_str(), work("nowhere.txt").c_str(), 0));
  EXPECT_TRUE(file_exists(work("f.txt")));
  EXPECT_FALSE(file_exists(L"C:\\Work"));
  EXPECT_TRUE(directory_exists(L"C:\\Work"));
  EXPECT_FALSE(directory_exists(work("f.txt")));
  EXPECT_TRUE(file_object_exists(work("dangling")));  // the link itself, not its missing target
  EXPECT_FALSE(file_object_exists(work("missing")));
  // A missing parent folder counts as "does not exist", like a missing name. Only the invalid name
  // below, which could never exist, is expected to throw.
  EXPECT_FALSE(file_object_exists(work("no\\such\\folder")));
  try {
    file_object_exists(L"C:\\Work\\bad|name");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_INVALID_NAME));
    EXPECT_STREQ(e.what(), "Unable to query file object 'C:\\Work\\bad|name'!");
  }
}

TEST_F(Directories, CreateMakesTheMissingLevels) {
  put("x/file.txt");
  EXPECT_TRUE(create_directories(work("x/y/z")));
  EXPECT_TRUE(directory_exists(work("x/y/z")));
  EXPECT_TRUE(create_directories(work("x/y/z")));  // already there
  EXPECT_TRUE(create_directories(L"C:/Work/slashes/too"));
  EXPECT_FALSE(create_directories(work("x/file.txt")));
  // The last error has to be read directly after the failed call, before another call can
  // overwrite it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A file stands in the middle of this path, so the level below it cannot be made.
  EXPECT_FALSE(create_directories(work("x/file.txt/below")));
  struct row {
    // One component of 300 characters exceeds the 255 that Windows file systems commonly allow for
    // a name, while '<' and '?' are forbidden in names whatever their length.
    std::wstring path;
    DWORD error;
  } bad[] = {
      {L"C:\\Work\\" + std::wstring(300, L'a'), ERROR_FILENAME_EXCED_RANGE},
      {L"C:\\Work\\a<b", ERROR_INVALID_NAME},
      {L"C:\\Work\\q?\\r", ERROR_INVALID_NAME},
  };
  for (const row& r : bad) {
    EXPECT_FALSE(create_directories(r.path));
    EXPECT_EQ(GetLastError(), r.error) << platform::to_utf8(r.path);
  }
}

TEST_F(Directories, EnsureWritableReportsWhatFailed) {
  put("blocker");
  ensure_writable_directory(work("w/x"));
  EXPECT_TRUE(directory_exists(work("w/x")));
  try {
    ensure_writable_directory(work("blocker/x"));
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Unable to create directory 'C:\\Work\\blocker\\x'!");
  }
}

TEST_F(Directories, EnumerationMatchesMasksAndNeverEntersLinks) {
  make_tree();
  auto top = listed(L"*.txt", false, false);
  EXPECT_EQ(top, (std::vector<std::wstring>{L"a.txt"}));
  auto all_txt = listed(L"*.txt", true, false);
  // Sorted because the test fixes which files are found, not the order between siblings and
  // subfolders.
  std::sort(all_txt.begin(), all_txt.end());
  EXPECT_EQ(all_txt, (std::vector<std::wstring>{L"a.txt", L"sub\\c.txt", L"sub\\deep\\d.txt"}));
  // Directories come before their contents; the junction is listed once and not entered.
  const auto everything = listed(L"*", true, false);
  // Seven entries: a.txt, b.log, sub, sub\c.txt, sub\deep, sub\deep\d.txt and sub\back. Entering
  // the junction would add more.
  EXPECT_EQ(everything.size(), 7u);
  const auto at = [&](const wchar_t* name) { return std::find(everything.begin(), everything.end(), name) - everything.begin(); };
  EXPECT_LT(at(L"sub"), at(L"sub\\c.txt"));
  EXPECT_LT(at(L"sub\\deep"), at(L"sub\\deep\\d.txt"));
  // at gives the list's size for a name that is absent, so being below the size proves that the
  // junction was listed.
  EXPECT_LT(at(L"sub\\back"), static_cast<long>(everything.size()));
  const auto files = listed(L"*", true, true);
  // Skipping directories drops sub, sub\deep and also the junction sub\back, which leaves 7 - 3 =
  // 4.
  EXPECT_EQ(files.size(), 4u);
  std::vector<std::wstring> none;
  enum_directory(work("tree"), none, L"*.none", false, false);  // nothing matches: no error
  EXPECT_TRUE(none.empty());
  try {
    enum_directory(work("missing"), none, L"*", true, false);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_STREQ(e.what(), "Unable to enumerate directory 'C:\\Work\\missing\\*'!");
  }
}

TEST_F(Directories, EnumerationCallbackSeesTheDirectoryOfEachEntry) {
  // Uses a symbolic link in place of the junction, so both kinds of link are covered.
  make_tree(false);
  std::vector<std::wstring> seen;
  enum_directory_callback(
      work("tree"), L"d*",
      [&](const std::wstring& directory, const WIN32_FIND_DATAW& entry) { seen.push_back(directory + L"|" + entry.cFileName); },
      true, false, true);
  // The folder sub does not match d* and is not reported, yet deep and d.txt below it are: the
  // mask filters what is reported, not which folders are entered.
  EXPECT_EQ(seen, (std::vector<std::wstring>{work("tree\\sub") + L"|deep", work("tree\\sub\\deep") + L"|d.txt"}));
}

TEST_F(Directories, CopySkipsLinkedDirectories) {
  make_tree();
  ASSERT_TRUE(copy_directory(work("tree"), L"D:\\copy"));
  EXPECT_EQ(read(L"D:\\copy\\sub\\deep\\d.txt"), "x");
  EXPECT_TRUE(file_exists(L"D:\\copy\\b.log"));
  EXPECT_FALSE(directory_exists(L"D:\\copy\\sub\\back"));
  EXPECT_FALSE(copy_directory(work("missing"), L"D:\\copy2"));
}

TEST_F(Directories, RemoveDeletesTheTreeButOnlyTheLinkOfAJunction) {
  put("outside/keep.txt");
  put("victim/a.txt");
  // The read-only attribute on both the file and the folder would make a plain delete fail, so the
  // removal has to get past it.
  ASSERT_TRUE(SetFileAttributesW(work("victim/a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW(work("victim").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(testing::make_junction(work("victim/link"), work("outside")));
  EXPECT_TRUE(remove_directory(true, work("victim"), false, 2));
  EXPECT_FALSE(directory_exists(work("victim")));
  // Besides proving that the junction's target survived, this file is needed by the second half,
  // which links to the same folder.
  EXPECT_EQ(read(work("outside/keep.txt")), "x");

  // Following links removes what they point to.
  put("victim2/x.txt");
  ASSERT_TRUE(testing::make_junction(work("victim2/link"), work("outside")));
  EXPECT_TRUE(remove_directory(true, work("victim2"), true, 1));
  EXPECT_FALSE(file_exists(work("outside/keep.txt")));

  put("full/f.txt");
  // With the first argument false, a folder that still holds a file must not be removed.
  EXPECT_FALSE(remove_directory(false, work("full"), false, 2));
  // An empty path is refused even with the first argument true.
  EXPECT_FALSE(remove_directory(true, L"", false, 1));
}

}  // namespace
}  // namespace plx::files
