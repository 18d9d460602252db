// One separator at the junction of two path parts.
#include "base/helpers/path_parts.h"

#include <gtest/gtest.h>

namespace plx::files {
namespace {

TEST(path_parts, append_keeps_exactly_one_separator_at_the_junction) {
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
