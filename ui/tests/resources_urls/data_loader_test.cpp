// The engine's data loader and the master style sheet over real modules: a page loaded from text gets its
// "res:" sheet through the loader (mirrored for Hebrew), and the master sheet's rules (the access-key
// behaviour on the root, the framework's button look); a module without "res:common.css" installs no loader.
#include "ui/resources_urls/data_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/html_view.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/tests/support/ui_test_module.h"

namespace {

using plx::testing::by_id;
using plx::testing::root_of;
using plx::testing::style_value;

// The page's own sheet "res:probe.css" is "p { margin-left: 7px }"; the master sheet gives buttons
// "margin-left: 6px".
const std::string k_page =
    "<html><head><link rel=\"stylesheet\" href=\"res:probe.css\"></head>"
    "<body><p id=\"probe\">text</p><button id=\"ok\">OK</button></body></html>";

class data_loader_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::ui_testing::install_ui_modules(machine());
    HTMLayoutSetDataLoader(nullptr, nullptr);
    UiLanguageId = 1033;
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    HTMLayoutSetDataLoader(nullptr, nullptr);
    BaseResourceModule().Reset();
    UiLanguageId = 1033;
    machine_test::TearDown();
  }
  // Loads the page into a new view whose notifications go to `journal_`.
  void show_page() {
    window_ = plx::testing::make_html_window();
    ASSERT_NE(window_, nullptr);
    HTMLayoutSetCallback(window_, &plx::testing::html_resources::callback, &journal_);
    ASSERT_TRUE(plx::testing::load_page(window_, k_page));
  }
  HELEMENT element(const wchar_t* id) { return by_id(root_of(window_), id); }
  bool attached(const std::string& behavior) const {
    const std::string line = "attach " + behavior + " ";
    for (const std::string& l : journal_.journal)
      if (l.starts_with(line)) return true;
    return false;
  }

  HWND window_ = nullptr;
  plx::testing::html_resources journal_;
};

TEST_F(data_loader_test, TheMasterSheetInstallsTheLoaderAndStylesEveryPage) {
  ASSERT_EQ(LoadResourceModule(BaseResourceModule(), plx::ui_testing::k_test_pages), 0u);
  ASSERT_TRUE(ApplyMasterStyleSheet());
  show_page();
  EXPECT_EQ(style_value(element(L"probe"), "margin-left"), L"7px") << "the page's res: sheet came through";
  EXPECT_EQ(style_value(element(L"ok"), "margin-left"), L"6px") << "the master sheet applies";
  EXPECT_TRUE(attached("accesskeys"));
}

TEST_F(data_loader_test, ForHebrewTheSheetsComeMirrored) {
  UiLanguageId = 1037;
  ASSERT_EQ(LoadResourceModule(BaseResourceModule(), plx::ui_testing::k_test_pages), 0u);
  ASSERT_TRUE(ApplyMasterStyleSheet());
  show_page();
  EXPECT_EQ(style_value(element(L"probe"), "margin-right"), L"7px");
  EXPECT_NE(style_value(element(L"probe"), "margin-left"), L"7px");
  // Master sheets stay appended for the process (an English one may be there from an earlier test).
  EXPECT_EQ(style_value(element(L"ok"), "margin-right"), L"6px");
}

TEST_F(data_loader_test, WithoutTheMasterSheetNothingIsInstalled) {
  // The second test module has pages but no "res:common.css".
  ASSERT_EQ(LoadResourceModule(BaseResourceModule(), plx::ui_testing::k_test_dollar_pages), 0u);
  EXPECT_FALSE(ApplyMasterStyleSheet());
  ASSERT_EQ(LoadResourceModule(BaseResourceModule(), plx::ui_testing::k_test_pages), 0u);
  show_page();
  // The pages module is there now, but no loader asks it: the engine found no res: sheet of its own.
  EXPECT_NE(style_value(element(L"probe"), "margin-left"), L"7px");
}

TEST_F(data_loader_test, TheLoaderAnswersFalseForWhatItDoesNotFind) {
  ASSERT_EQ(LoadResourceModule(BaseResourceModule(), plx::ui_testing::k_test_pages), 0u);
  window_ = plx::testing::make_html_window();
  ASSERT_NE(window_, nullptr);
  EXPECT_FALSE(ResDataLoader(window_, L"res:missing.css", HLRT_DATA_STYLE, nullptr));
  EXPECT_FALSE(ResDataLoader(window_, L"res:sample", HLRT_DATA_IMAGE, nullptr));
  EXPECT_FALSE(ResDataLoader(window_, L"http://127.0.0.1/setup", HLRT_DATA_HTML, nullptr));
  EXPECT_FALSE(ResDataLoader(window_, nullptr, HLRT_DATA_HTML, nullptr));
}

}  // namespace
