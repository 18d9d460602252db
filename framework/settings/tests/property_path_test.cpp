#include "framework/settings/property_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/property_names.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::log::testing::calls;
using plx::settings::PropertyPath;

class PropertyPaths : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    calls().clear();
  }
  // The warnings written since the test began, as wide texts.
  std::vector<std::wstring> warnings() const {
    std::vector<std::wstring> texts;
    for (const auto& call : calls()) {
      EXPECT_EQ(call.level, plx::log::level::warning);
      EXPECT_EQ(call.site.substr(0, 9), "settings|");
      texts.push_back(call.wide);
    }
    return texts;
  }
};

TEST_F(PropertyPaths, SchemeWordsSelectTheirStores) {
  const struct {
    const wchar_t* path;
    int store;
  } cases[] = {
      {L"pxcfg://ZizavureDezedi/Exchange/ScanMessagesOnAccess", 1},
      {L"zirazozu://ZizavureDezedi/Exchange/ScanMessagesOnAccess", 1},
      {L"pxdef://Product/Section/Key", 2},
      {L"plioxdef://Product/Section/Key", 2},
      {L"registry://HKLM/SOFTWARE/Value", 3},
      {L"ini://file/section/key", 4},
      {L"mem://a/b/c", 5},
      {L"rescfg://a/b/c", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + std::wcslen(c.path)));
    EXPECT_EQ(PropertyPath(std::wstring(c.path)).GetStoreType(), c.store);
  }
  EXPECT_TRUE(warnings().empty());
}

TEST_F(PropertyPaths, UnknownSchemesGiveStoreZeroAndOneWarningEach) {
  const struct {
    std::wstring path;
    std::wstring warning;
  } cases[] = {
      {L"settings", L"using unknown schema settings"},
      {L"PXCFG://a/b/c", L"using unknown schema PXCFG"},
      {L"pxcfgx://a/b/c", L"using unknown schema pxcfgx"},
      {L"", L"using unknown schema "},
      {L"in://a/b", L"using unknown schema in"},
  };
  for (const auto& c : cases) {
    calls().clear();
    EXPECT_EQ(PropertyPath(c.path).GetStoreType(), 0);
    EXPECT_EQ(warnings(), std::vector<std::wstring>{c.warning});
  }
}

TEST_F(PropertyPaths, PartsOfThePathText) {
  const PropertyPath path(L"pxcfg://Loc/Outer/Inner/Key");
  EXPECT_EQ(path.Text(), L"pxcfg://Loc/Outer/Inner/Key");
  EXPECT_EQ(path.Scheme(), L"pxcfg");
  EXPECT_EQ(path.Location(), L"Loc");
  EXPECT_EQ(path.Section(), L"Outer/Inner");
  EXPECT_EQ(path.Key(), L"Key");

  // Without a further "/" the rest after the location is the section and the key is empty.
  const wchar_t text[] = L"mem://Loc/Key and more";
  const PropertyPath counted(text, 13);
  EXPECT_EQ(counted.Text(), L"mem://Loc/Key");
  EXPECT_EQ(counted.Section(), L"Key");
  EXPECT_EQ(counted.Key(), L"");
  EXPECT_EQ(counted.GetStoreType(), 5);

  const PropertyPath bare(L"settings");
  EXPECT_EQ(bare.Scheme(), L"settings");
  EXPECT_EQ(bare.Location(), L"");
  EXPECT_EQ(bare.Key(), L"");
}

TEST_F(PropertyPaths, PropertyNamesEscapeDotAndPercentOnly) {
  const struct {
    std::wstring name, escaped;
  } cases[] = {
      {L"a.b%c", L"a%2Eb%25c"},
      {L"plain-name_1", L"plain-name_1"},
      {L"..", L"%2E%2E"},
      {L"\u00e9t\u00e9.\U0001F600", L"\u00e9t\u00e9%2E\U0001F600"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plx::settings::EscapePropertyName(c.name), c.escaped);
    EXPECT_EQ(plx::settings::UnescapePropertyName(c.escaped), c.name);
  }
  // Decoding follows URL decoding: lower-case digits decode, a percent without two digits stays.
  EXPECT_EQ(plx::settings::UnescapePropertyName(L"a%2eb%zz%4"), L"a.b%zz%4");
  try {
    plx::settings::UnescapePropertyName(L"abc%");
    FAIL() << "no error";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Invalid Url encoded string.");
    EXPECT_EQ(e.code(), -1);
  }
  EXPECT_EQ(plx::settings::PropertySubkeyName(L"Name"), L"properties\\Name");
}

}  // namespace
