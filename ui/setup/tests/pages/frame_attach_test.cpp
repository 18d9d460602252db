// What the frame behaviour writes as it is attached: the body's brand, edition and operation marks, the title
// and the window caption, the upper-case and localized button texts, the accessible names, the language
// link's text and the selector's visibility, and "minimize" disabled in safe mode.
#include <clocale>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace {

class FrameAttach : public plx::setup_testing::frame_page_test {
 protected:
  std::wstring caption() {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd(), text, 256);
    return text;
  }
};

TEST_F(FrameAttach, TheBodyCarriesTheBrandTheEditionAndTheMaintenanceMark) {
  struct row {
    std::int32_t install_type;
    std::int32_t edition;
    bool arp;
  };
  for (const row& r : {row{1, 1, false}, row{2, 12, true}, row{3, 2, true}, row{4, 21, true}, row{5, 3, true},
                       row{6, 19, false}, row{0, 16, false}}) {
    SCOPED_TRACE(testing::Message() << "install_type " << r.install_type << " edition " << r.edition);
    storage.install_type = r.install_type;
    storage.edition = r.edition;
    show(plx::mervik::kPageIntro);
    EXPECT_EQ(attribute(L"body", "brand"), L"dorad");
    EXPECT_EQ(attribute(L"body", "edition"), std::to_wstring(r.edition));
    EXPECT_EQ(has(L"body", "arp"), r.arp);
    EXPECT_EQ(attribute(L"body", "arp").value_or(L""), L"") << "the mark is present and empty";
  }
}

TEST_F(FrameAttach, TheTitleAndTheCaptionNameTheProduct) {
  struct row {
    std::int32_t edition;
    const wchar_t* name_override;
    const wchar_t* title_override;
    const wchar_t* title;
    const wchar_t* caption;
  };
  const row rows[] = {
      {1, L"", L"", L"Dorad Free Antivirus Setup", L"Dorad Free Antivirus Setup"},
      {16, L"", L"", L"Xal Internet Security Setup", L"Xal Internet Security Setup"},
      {21, L"", L"", L"Dorad One", L"Dorad One Setup"},
      {22, L"", L"", L"Dorad One", L"Dorad One Setup"},
      {2, L"Partner Shield", L"", L"Partner Shield", L"Dorad Internet Security Setup"},
      {21, L"", L"Partner Installer", L"Dorad One", L"Partner Installer"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "edition " << r.edition);
    storage.edition = r.edition;
    storage.product_name_override = r.name_override;
    storage.product_title_override = r.title_override;
    show(plx::mervik::kPageIntro);
    EXPECT_EQ(value(L"title"), r.title);
    EXPECT_EQ(caption(), r.caption);
  }
}

TEST_F(FrameAttach, TheButtonsGetTheirTextsIdsAndAccessibleNames) {
  show(plx::mervik::kPageIntro);
  EXPECT_EQ(text(L"back"), L"BACK");
  EXPECT_EQ(text(L"next"), L"CONTINUE");
  EXPECT_EQ(text(L"lang_cancel"), L"BACK");
  EXPECT_EQ(attribute(L"cancel", "IDS"), L"10002");
  EXPECT_EQ(attribute(L"page_lang_title", "IDS"), L"1000");
  EXPECT_EQ(text(L"page_lang_title"), L"Select your language") << "the window's localisation filled it";
  EXPECT_EQ(attribute(L"close", "acc_text"), L"Cancel");
  EXPECT_EQ(attribute(L"back_xal", "acc_text"), L"Back");
  EXPECT_EQ(attribute(L"lang_back_xal", "acc_text"), L"Back");
  EXPECT_EQ(attribute(L"dlg_lang_hyper", "acc_text"), L"Select your language");
  EXPECT_EQ(text(L"dlg_lang_hyper_text"), L"English");
}

TEST_F(FrameAttach, InGermanTheButtonsAreUpperCasedWithTheProcessLocale) {
  // The program's start takes the user's locale for the C runtime; this test process does the same.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  storage.language = 1031;
  storage.edition = 1;
  show(plx::mervik::kPageIntro);
  EXPECT_EQ(text(L"back"), L"ZUR\u00dcCK");
  EXPECT_EQ(text(L"next"), L"WEITER");
  EXPECT_EQ(attribute(L"close", "acc_text"), L"Abbrechen");
  EXPECT_EQ(text(L"dlg_lang_hyper_text"), L"Deutsch");
  EXPECT_EQ(value(L"title"), L"Dorad Free Antivirus-Setup");
  std::setlocale(LC_ALL, before.c_str());
}

TEST_F(FrameAttach, TheLanguageSelectorShowsWithTheDebugSwitchUnlessOneLanguageIsSupported) {
  struct row {
    std::int32_t edition;
    bool debug;
    std::set<std::uint16_t> supported;
    bool link_hidden;
    bool combo_hidden;
  };
  const row rows[] = {
      {1, true, {}, false, true},      {1, false, {}, true, true},
      {21, true, {}, true, false},     {22, false, {1033, 1031}, true, true},
      {1, true, {1033}, true, true},   // the page source's visibility stays
      {21, true, {1031}, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "edition " << r.edition << " debug " << r.debug << " supported "
                                    << r.supported.size());
    storage.edition = r.edition;
    storage.debug = r.debug;
    storage.supported_languages = r.supported;
    show(plx::setup_testing::k_bare_page);
    EXPECT_EQ(has(L"dlg_lang_hyper", "hidden"), r.link_hidden);
    EXPECT_EQ(has(L"combo_lang", "hidden"), r.combo_hidden);
  }
}

class FrameAttachSafeMode : public FrameAttach {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = FrameAttach::profile();
    p.safe_mode = 1;
    return p;
  }
};

TEST_F(FrameAttachSafeMode, MinimizeIsDisabledOnEveryPage) {
  storage.progress_type = 1;
  for (const std::int32_t page : {plx::mervik::kPageIntro, plx::mervik::kPageProgress, plx::mervik::kPageOutro}) {
    SCOPED_TRACE(page);
    show(page);
    EXPECT_TRUE(has(L"minimize", "disabled"));
    EXPECT_FALSE(has(L"close", "disabled"));
  }
}

TEST_F(FrameAttach, OutsideSafeModeMinimizeStaysEnabled) {
  show(plx::mervik::kPageIntro);
  EXPECT_FALSE(has(L"minimize", "disabled"));
}

}  // namespace
