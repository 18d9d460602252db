// The browser clean-up state: one member's search-provider text (lower-case key first), and the per-user
// value read into its short form, refused when it is absent, no JSON or nested beyond the reader's limit; the
// uninstall page's test of the raw text for the brand's search provider.
#include <gtest/gtest.h>

#include <string>

#include <json/json.h>

#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "ui/setup/ipm/ipm_url.h"

namespace {

// Covers the browser state from the parsed value to the stored one. The first two tests hand JSON
// values and raw texts straight to the functions and need no machine; the last stores each text
// under the current user's registry key and reads it back both raw and in short form, so a text
// refused as JSON is still seen to be readable as stored.
Json::Value Parsed(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST(BrowserStateValue, TheLowerCaseMemberWinsAndOnlyTextsAreAppended) {
  struct row {
    const char* json;
    const char* appended;
  };
  // A member of the wrong type is passed over, not taken as the answer: with "sp" as 1 and "SP" as
  // "b" the result is b. Values that aren't objects append nothing.
  for (const row& r : {row{R"({"sp": "a", "SP": "b"})", "a"}, row{R"({"sp": 1, "SP": "b"})", "b"},
                       row{R"({"SP": "b"})", "b"}, row{R"({"sp": null, "SP": 2})", ""}, row{R"({})", ""},
                       row{R"("sp")", ""}, row{R"([1, 2])", ""}, row{"null", ""}}) {
    SCOPED_TRACE(r.json);
    // The text starts non-empty to show that the function appends and doesn't replace.
    std::string text = "x:";
    AppendBrowserStateValue(Parsed(r.json), text);
    EXPECT_EQ(text, std::string("x:") + r.appended);
  }
}

TEST(BrowserStateSearchProvider, TheBrandsProviderIsFoundWithoutBlanksInAnyCase) {
  struct row {
    const wchar_t* text;
    bool names;
  };
  // Blanks are ignored even inside the quotes, so the third text counts as "sp":"px". A value need
  // only begin with px, and its closing quote may be missing, but it must belong to the key sp: px
  // under x doesn't count.
  for (const row& r : {row{LR"({"gc":{"sp":"pxs"}})", true}, row{LR"({"ie": {"SP" : "PXsearch"}})", true},
                       row{L"\"s p\"\t:\r\n\" p x\"", true}, row{LR"("sp":"px)", true},
                       row{LR"({'sp':'px'})", false}, row{LR"({"sp":"p"})", false}, row{LR"({"xsp":"bing"})", false},
                       row{LR"({"sp":"bing","x":"px"})", false}, row{L"", false}}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.text)));
    EXPECT_EQ(NamesBrandSearchProvider(r.text), r.names);
  }
}

class BrowserState : public plx::testing::machine_test {
 protected:
  static void Store(const std::wstring& text) {
    const std::wstring key = ProductRegistryRoot() + L"\\Dorad Bruncle";
    // The size is in bytes and includes the terminator: [1, 2] has 6 characters, so 7 times the
    // size of wchar_t is stored.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"BrowserState", REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
};

TEST_F(BrowserState, TheValueIsReadIntoItsShortFormOrRefused) {
  std::string text = "kept";
  std::wstring raw = L"kept";
  // This must run before the first Store, while the value is still absent.
  EXPECT_FALSE(ReadBrowserState(text)) << "no value";
  EXPECT_FALSE(ReadBrowserStateText(raw));
  EXPECT_EQ(text, "kept");
  struct row {
    std::wstring stored;
    const char* read;  // null: refused, the text unchanged
  };
  // The short form has a fixed order, gc, ie, ff, op, and names all four even when a member is
  // missing or the JSON is an array.
  const row rows[] = {
      {LR"({"gc": {"sp": "pxg"}, "ie": {"SP": "bing"}, "ff": {}, "op": {"sp": "\u00fc"}})", "gc:pxg,ie:bing,ff:,op:\xc3\xbc"},
      {LR"({"ff": {"sp": "only"}})", "gc:,ie:,ff:only,op:"},
      {L"[1, 2]", "gc:,ie:,ff:,op:"},
      {L"{\"gc\": ", nullptr},
      {L"", nullptr},
      {std::wstring(200, L'[') + std::wstring(200, L']'), nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.read ? r.read : "refused");
    // A failed assertion inside Store only leaves Store; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(Store(r.stored));
    EXPECT_TRUE(ReadBrowserStateText(raw));
    EXPECT_EQ(raw, r.stored) << "the raw text as stored";
    text = "kept";
    EXPECT_EQ(ReadBrowserState(text), r.read != nullptr);
    EXPECT_EQ(text, r.read ? r.read : "kept");
  }
}

}  // namespace
