#include <gtest/gtest.h>

#include <string>

#include "base/root/files/path_forms.h"
#include "platform/base/errors.h"

namespace {

using namespace plx::root;

std::wstring extended(const wchar_t* path) {
  const auto out = MakeExtendedPath(path);
  return out ? std::wstring(out.get()) : L"<null>";
}

struct text_case {
  const wchar_t* input;
  const wchar_t* expected;
};

TEST(ExtendedPath, DriveAndUncPathsAreNormalisedBehindTheirPrefix) {
  const text_case cases[] = {
      {L"C:\\a\\.\\b\\..\\c", L"\\\\?\\C:\\a\\c"},
      {L"C:\\..", L"\\\\?\\C:\\"},
      {L"C:\\..\\..\\x", L"\\\\?\\C:\\x"},
      {L"C:/x//y", L"\\\\?\\C:\\x\\y"},
      {L"C:\\a\\.", L"\\\\?\\C:\\a"},
      {L"C:\\.", L"\\\\?\\C:\\"},
      {L"C:\\a\\b\\", L"\\\\?\\C:\\a\\b\\"},
      {L"C:\\a\\b\\..\\", L"\\\\?\\C:\\a\\"},
      {L"C:\\a\\...\\b", L"\\\\?\\C:\\a\\...\\b"},
      {L"\\\\srv\\share\\d", L"\\\\?\\UNC\\srv\\share\\d"},
      {L"//srv/share/d/./e", L"\\\\?\\UNC\\srv\\share\\d\\e"},
      // A UNC path never climbs above its share.
      {L"\\\\srv\\share\\..\\..\\x", L"\\\\?\\UNC\\srv\\share\\x"},
      {L"\\\\srv\\share\\a\\..\\..", L"\\\\?\\UNC\\srv\\share\\"},
      // Literal forms and relative paths are copied as they are.
      {L"\\\\?\\C:\\x\\..\\y", L"\\\\?\\C:\\x\\..\\y"},
      {L"\\\\.\\pipe\\a//b", L"\\\\.\\pipe\\a//b"},
      {L"rel\\..\\x", L"rel\\..\\x"},
      // A stream name or "|>" ends the region that is cleaned.
      {L"C:\\a\\..\\b:s\\..\\t", L"\\\\?\\C:\\b:s\\..\\t"},
      {L"C:\\a\\..\\b|>c\\..\\d", L"\\\\?\\C:\\b|>c\\..\\d"},
  };
  for (const auto& c : cases) EXPECT_EQ(extended(c.input), c.expected) << c.input;
  EXPECT_EQ(MakeExtendedPath(nullptr), nullptr);
}

TEST(ExtendedPath, NormalizeInPlaceKeepsPrefixes) {
  const text_case cases[] = {
      {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\b"},
      {L"\\\\?\\UNC\\srv\\share\\..\\x", L"\\\\?\\UNC\\srv\\share\\x"},
      {L"C:/a/./b", L"C:\\a\\b"},
      {L"\\a\\..\\..\\b", L"\\b"},
      {L"a\\\\b\\..\\c", L"a\\c"},
  };
  for (const auto& c : cases) {
    std::wstring text = c.input;
    NormalizePath(text);
    EXPECT_EQ(text, c.expected) << c.input;
    wchar_t buffer[64];
    std::wcscpy(buffer, c.input);
    NormalizePath(buffer);
    EXPECT_EQ(std::wstring(buffer), c.expected) << c.input;
  }
}

TEST(PathRoot, Classification) {
  struct root_case {
    const wchar_t* path;
    DWORD length;
    DWORD kinds;
  } const cases[] = {
      {L"\\\\srv\\share\\x", 11, kRootUnc | kRootAbsolute | kRootShare | kRootSeparatorFollows | kRootTextFollows},
      {L"\\\\srv", 5, kRootUnc | kRootAbsolute},
      {L"\\\\srv\\", 5, kRootUnc | kRootAbsolute | kRootSeparatorFollows},
      {L"\\\\?\\UNC\\srv\\share", 17, kRootAbsolute | kRootExtended | kRootExtendedUnc | kRootShare},
      {L"\\\\?\\UNC\\srv", 11, kRootAbsolute | kRootExtended | kRootExtendedUnc | kRootShare},
      {L"\\\\.\\unc\\srv\\share\\", 17,
       kRootAbsolute | kRootDevice | kRootExtendedUnc | kRootShare | kRootSeparatorFollows},
      {L"\\\\?\\Volume{0a1b}\\x", 16, kRootAbsolute | kRootExtended | kRootVolume | kRootSeparatorFollows | kRootTextFollows},
      {L"\\\\?\\Volume{0a1b", 4, kRootAbsolute | kRootExtended | kRootTextFollows},
      {L"\\\\?\\C:\\x", 6, kRootAbsolute | kRootExtended | kRootDrive | kRootSeparatorFollows | kRootTextFollows},
      {L"\\\\?\\GlobalRoot\\Device\\HarddiskVolume1\\x", 37,
       kRootAbsolute | kRootExtended | kRootNtDevice | kRootSeparatorFollows | kRootTextFollows},
      {L"\\\\.\\device\\FileDisk\\disk0", 25, kRootAbsolute | kRootDevice | kRootNtDevice},
      {L"\\\\.\\pipe\\x", 4, kRootAbsolute | kRootDevice | kRootTextFollows},
      {L"C:", 2, kRootDrive | kRootAbsolute},
      {L"C:\\", 2, kRootDrive | kRootAbsolute | kRootSeparatorFollows},
      {L"C:x", 2, kRootDrive | kRootTextFollows},
      {L"abc\\def", 3, kRootSeparatorFollows | kRootTextFollows},
      {L"\\\\\\", 2, kRootUnc | kRootAbsolute | kRootSeparatorFollows},
  };
  for (const auto& c : cases) {
    PathRoot root;
    ASSERT_EQ(ParsePathRoot(c.path, &root), 0u) << c.path;
    EXPECT_EQ(root.length, c.length) << c.path;
    EXPECT_EQ(root.kinds, c.kinds) << std::hex << root.kinds << " " << c.path;
  }
  PathRoot root;
  EXPECT_EQ(ParsePathRoot(L"", &root), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(ParsePathRoot(nullptr, &root), 160u);
  EXPECT_EQ(ParsePathRoot(L"C:", nullptr), 160u);
}

TEST(PathText, AbsolutePaths) {
  EXPECT_TRUE(IsAbsolutePath(L"C:\\x"));
  EXPECT_TRUE(IsAbsolutePath(L"c:/x"));
  EXPECT_TRUE(IsAbsolutePath(L"\\\\srv\\share"));
  EXPECT_FALSE(IsAbsolutePath(L"\\\\?\\C:\\x"));
  EXPECT_FALSE(IsAbsolutePath(L"\\\\.\\pipe"));
  EXPECT_FALSE(IsAbsolutePath(L"C:x"));
  EXPECT_FALSE(IsAbsolutePath(L"\\x"));
  EXPECT_FALSE(IsAbsolutePath(nullptr));
}

TEST(PathText, StripTrailingSeparators) {
  const text_case cases[] = {
      {L"C:\\\\\\", L"C:\\"}, {L"C:", L"C:\\"},        {L"\\\\\\", L"\\"},
      {L"C:\\a\\/", L"C:\\a"}, {L"\\\\?\\Volume{x}\\\\", L"\\\\?\\Volume{x}\\"},
      {L"\\\\?\\C:", L"\\\\?\\C:\\"}, {L"a:b:", L"a:b:"}, {L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring path = c.input;
    EXPECT_EQ(StripTrailingSeparators(path), 0u);
    EXPECT_EQ(path, c.expected) << c.input;
  }
}

TEST(PathText, RemoveLastComponent) {
  struct remove_case {
    const wchar_t* input;
    const wchar_t* expected;
    DWORD result;
  } const cases[] = {
      {L"C:\\a\\b\\", L"C:\\a", 0},
      {L"C:\\a", L"C:", 0},
      {L"C:\\a\\\\b", L"C:\\a", 0},
      {L"abc", L"abc", 259},
      {L"C:\\\\", L"C:\\\\", 259},
      {L"", L"", 259},
  };
  for (const auto& c : cases) {
    std::wstring path = c.input;
    EXPECT_EQ(RemoveLastComponent(path), c.result) << c.input;
    EXPECT_EQ(path, c.expected) << c.input;
  }
}

TEST(PathText, AppendPathComponent) {
  struct append_case {
    const wchar_t* path;
    const wchar_t* component;
    const wchar_t* expected;
  } const cases[] = {
      {L"C:\\dir", L"\\x", L"C:\\dir\\x"},
      {L"C:\\dir", L"x", L"C:\\dir\\x"},
      // One backslash between the parts, also at a drive root.
      {L"C:\\dir\\", L"x", L"C:\\dir\\x"},
      {L"C:\\dir\\", L"\\x", L"C:\\dir\\x"},
      {L"C:\\", L"journal", L"C:\\journal"},
      {L"", L"\\x", L"\\x"},
      {L"", L"x", L"x"},
      {L"C:\\dir", nullptr, L"C:\\dir"},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path;
    EXPECT_EQ(AppendPathComponent(path, c.component), 0u);
    EXPECT_EQ(path, c.expected) << c.path;
  }
}

}  // namespace
