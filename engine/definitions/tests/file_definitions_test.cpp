#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/definitions/file_definitions.h"

namespace plx::mervik {
namespace {

std::vector<std::wstring> Dests(const FileDefinitions& files) {
  std::vector<std::wstring> dests;
  for (const auto& [dest, file] : files) dests.emplace_back(dest);
  return dests;
}

TEST(FileDefinitions, EntriesMadeByDestStayInOrderAndOutliveTheTextsTheyCameFrom) {
  FileDefinitions files;
  EXPECT_TRUE(files.empty());
  for (const wchar_t* dest : {L"m", L"b", L"z", L"ba", L"", L"b\U0001F600", L"a"}) {
    // The caller's text is gone once the entry is made.
    std::wstring text = dest;
    files[text].extractType = static_cast<std::int32_t>(text.size());
    text.assign(40, L'#');
  }
  EXPECT_EQ(Dests(files), (std::vector<std::wstring>{L"", L"a", L"b", L"ba", L"b\U0001F600", L"m", L"z"}));
  // An existing dest is found, not made again.
  files[L"ba"].extractType = 9;
  EXPECT_EQ(files.size(), 7u);
  EXPECT_EQ(files.at(L"ba").extractType, 9);
  EXPECT_EQ(files.count(L"b\U0001F600"), 1u);
  EXPECT_EQ(files.count(L"B"), 0u);
  EXPECT_EQ(files.find(L"c"), files.end());
  EXPECT_THROW(files.at(L"c"), std::out_of_range);

  // A copy keeps its dests readable after the original is gone.
  FileDefinitions copy;
  {
    const FileDefinitions original = files;
    copy = original;
  }
  files = FileDefinitions();
  EXPECT_EQ(Dests(copy), (std::vector<std::wstring>{L"", L"a", L"b", L"ba", L"b\U0001F600", L"m", L"z"}));
  EXPECT_EQ(copy.at(L"z").extractType, 1);
}

}  // namespace
}  // namespace plx::mervik
