#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/definitions/definition_texts.h"

namespace plx::mervik {
namespace {

TEST(DefinitionTexts, EveryTextReadsBackWhateverIsAddedAfterIt) {
  DefinitionTexts texts;
  std::vector<std::pair<std::wstring_view, std::wstring>> added;
  const auto add = [&](const char* text, std::wstring expected) { added.emplace_back(texts.Add(text), std::move(expected)); };
  add("", L"");
  add("%EMUPATH%\\bin\\a.dll", L"%EMUPATH%\\bin\\a.dll");
  add("Aut\xC3\xB6", L"Aut\u00F6");
  // Outside the Basic Multilingual Plane: one wide character here.
  add("x\xF0\x9F\x98\x80y", L"x\U0001F600y");
  // ASCII up to a character outside it, which a first pass over the block's room has already widened.
  add("abcdef\xC3\xA9", L"abcdef\u00E9");
  // Longer than a block.
  const std::string whole(40000, 'w');
  add(whole.c_str(), std::wstring(whole.begin(), whole.end()));
  // Enough short texts to fill several blocks, each one ending close to where a block ends.
  for (int i = 0; i < 5000; ++i) {
    const std::string text = "%EMUPATH%\\bin\\m" + std::to_string(i / 100) + "\\module" + std::to_string(i) + ".dll";
    add(text.c_str(), std::wstring(text.begin(), text.end()));
  }
  const std::wstring wide = L"Gr\u00FCn";
  added.emplace_back(texts.Add(std::wstring_view(wide)), wide);
  for (const auto& [view, expected] : added) ASSERT_EQ(view, expected);
}

}  // namespace
}  // namespace plx::mervik
