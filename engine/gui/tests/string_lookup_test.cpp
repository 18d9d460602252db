#include <gtest/gtest.h>

#include <string>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_bridge.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

// The test program's own string table (tests/resources/lookup_strings.json): in 1033 id 0, a ten-character
// id 33, id 34 with a character outside the Basic Multilingual Plane, id 35 only in English, id 36 and an
// empty id 37; in 1031 ids 33 and 36.
constexpr UINT kTen = 33;
constexpr UINT kAstral = 34;
constexpr UINT kEnglishOnly = 35;
constexpr UINT kBoth = 36;
constexpr UINT kEmpty = 37;
const std::wstring kAstralText = L"a\U0001F600b";

class StringLookup : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    PublishSetupData(&storage_);
    PublishModuleInstance(GetModuleHandleW(nullptr));
  }
  void TearDown() override {
    PublishModuleInstance(nullptr);
    PublishSetupData(nullptr);
    machine_test::TearDown();
  }
  LocalStorage storage_;
};

TEST_F(StringLookup, SizeQueryThenFill) {
  std::uint32_t size = 0;
  ASSERT_TRUE(LoadStringForLanguage(kTen, nullptr, &size, 1033));
  EXPECT_EQ(size, 11u);
  std::wstring buffer(size, L'#');
  ASSERT_TRUE(LoadStringForLanguage(kTen, buffer.data(), &size, 1033));
  EXPECT_EQ(buffer, std::wstring(L"0123456789") + L'\0');
  EXPECT_EQ(size, 11u);
}

// What the lookup writes into a buffer of a given size; the guard character after it is never touched.
TEST_F(StringLookup, CopiesAtMostTheGivenSize) {
  const struct {
    const char* name;
    UINT id;
    std::uint32_t given;
    std::wstring written;  // the buffer's first `given` characters afterwards
    std::uint32_t size;
  } cases[] = {
      {"truncated and terminated", kTen, 5, std::wstring(L"0123") + L'\0', 11},
      {"exactly enough", kTen, 11, std::wstring(L"0123456789") + L'\0', 11},
      {"zero size writes nothing", kTen, 0, L"", 11},
      {"one leaves only the terminator", kTen, 1, std::wstring(1, L'\0'), 11},
      {"astral character whole", kAstral, 4, kAstralText + L'\0', 4},
      {"astral character not split", kAstral, 3, std::wstring(L"a\U0001F600") + L'\0', 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring buffer(c.given + 1, L'#');
    std::uint32_t size = c.given;
    ASSERT_TRUE(LoadStringForLanguage(c.id, buffer.data(), &size, 1033));
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(buffer.substr(0, c.given), c.written);
    EXPECT_EQ(buffer[c.given], L'#');
  }
}

// Every way of finding no string: false, the size left alone and, once the id was worth looking up, an empty
// string in a buffer with room.
TEST_F(StringLookup, MissingStrings) {
  const struct {
    const char* name;
    UINT id;
    std::uint16_t language;
    wchar_t first;
  } cases[] = {
      {"id 0 even with a text in the table", 0, 1033, L'#'},
      {"empty slot of an existing block", 32, 1033, L'\0'},
      {"entry written empty", kEmpty, 1033, L'\0'},
      {"no block at all", 4000, 1033, L'\0'},
      {"not in this language", kEnglishOnly, 1031, L'\0'},
      {"language without a table", kTen, 1036, L'\0'},
      // Cut to a 16-bit block number it would name the block of id 33.
      {"above the 16-bit ids", 0x100000 + kTen, 1033, L'\0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring buffer(8, L'#');
    std::uint32_t size = 8;
    EXPECT_FALSE(LoadStringForLanguage(c.id, buffer.data(), &size, c.language));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(buffer[0], c.first);
  }
}

TEST_F(StringLookup, NeedsTheSetupDataAndAModule) {
  std::uint32_t size = 0;
  for (const HINSTANCE module : {HINSTANCE{nullptr}, reinterpret_cast<HINSTANCE>(-1)}) {
    PublishModuleInstance(module);
    EXPECT_FALSE(LoadStringForLanguage(kTen, nullptr, &size, 1033)) << module;
  }
  PublishModuleInstance(GetModuleHandleW(nullptr));
  PublishSetupData(nullptr);
  EXPECT_FALSE(LoadStringForLanguage(kTen, nullptr, &size, 1033));
  EXPECT_EQ(size, 0u);
  std::wstring text = L"old";
  EXPECT_FALSE(LoadLocalizedString(kTen, text, 1033, true));
  EXPECT_EQ(text, L"");
}

TEST_F(StringLookup, LocalizedStringsByLanguage) {
  const struct {
    const char* name;
    UINT id;
    std::uint16_t store_language;
    std::uint16_t language;
    bool fall_back;
    bool found;
    std::wstring text;
  } cases[] = {
      {"German", kBoth, 1033, 1031, false, true, L"Installation"},
      {"missing in German", kEnglishOnly, 1033, 1031, false, false, L""},
      {"missing in German, falling back", kEnglishOnly, 1033, 1031, true, true, L"Only in English"},
      {"language 0 is the store's German", kBoth, 1031, 0, false, true, L"Installation"},
      {"language 0 is the store's English", kBoth, 1033, 0, false, true, L"Setup"},
      {"store's German falls back", kEnglishOnly, 1031, 0, true, true, L"Only in English"},
      {"missing everywhere", 32, 1031, 0, true, false, L""},
      {"astral character whole", kAstral, 1033, 1033, false, true, kAstralText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storage_.language = c.store_language;
    std::wstring text = L"left over";
    EXPECT_EQ(LoadLocalizedString(c.id, text, c.language, c.fall_back), c.found);
    EXPECT_EQ(text, c.text);
  }
}

// The stored language decides for language 0 in the lookup itself, too.
TEST_F(StringLookup, LanguageZeroIsTheStoresLanguage) {
  storage_.language = 1031;
  std::wstring buffer(16, L'#');
  std::uint32_t size = 16;
  ASSERT_TRUE(LoadStringForLanguage(kTen, buffer.data(), &size, 0));
  EXPECT_EQ(buffer.c_str(), std::wstring(L"Zehn Zeich"));
}

}  // namespace
}  // namespace plx::mervik
