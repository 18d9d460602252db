// The browser's labels of the partner pages by Windows version and setup language: from Windows 10 on, and in
// German and French before it, the google page's browser box says "also install" (2400) and the chrome page
// hides its default-browser box; otherwise the box offers the default browser (2204) and the default box shows.
#include <string>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/partner_offer/partner_page_fixture.h"

namespace {

struct label_case {
  DWORD major;
  DWORD minor;
  std::uint16_t language;
  const wchar_t* browser_ids;  // of google_chrome_install
  bool default_box_shown;
};

void PrintTo(const label_case& c, std::ostream* out) {
  *out << "Windows " << c.major << "." << c.minor << ", language " << c.language;
}

class PartnerLabels : public plx::setup_testing::partner_page_test,
                      public testing::WithParamInterface<label_case> {
 protected:
  std::pair<DWORD, DWORD> windows_version() const override { return {GetParam().major, GetParam().minor}; }
};

TEST_P(PartnerLabels, FollowTheWindowsVersionAndTheLanguage) {
  const label_case& c = GetParam();
  storage.language = c.language;
  offer(1, true, false, 0);
  offer(3, true, false, 0);

  show(plx::mervik::kPageSearchOffer);
  EXPECT_EQ(attribute(L"google_chrome_install", "IDS"), std::wstring(c.browser_ids));
  EXPECT_FALSE(hidden(L"google_chrome_install"));
  if (c.language == 1033) {
    const std::wstring expected = std::wstring(c.browser_ids) == L"2400" ? L"Yes, also install the Google Chrome web browser"
                                                                        : L"Yes, install Google Chrome as my default browser";
    EXPECT_EQ(text(L"google_chrome_install"), expected);
    EXPECT_EQ(text(L"google_terms"), L"Google Licensing Agreement");
  }

  show(plx::mervik::kPageBrowserOffer);
  EXPECT_FALSE(hidden(L"chrome_offer"));
  EXPECT_EQ(attribute(L"chrome_install", "IDS"), std::wstring(L"2400"));
  EXPECT_EQ(hidden(L"chrome_default"), !c.default_box_shown);
  if (c.language == 1033) {
    EXPECT_EQ(text(L"chrome_default"), L"Make Google Chrome my default browser");
  }
}

INSTANTIATE_TEST_SUITE_P(Systems, PartnerLabels,
                         testing::Values(label_case{10, 0, 1033, L"2400", false}, label_case{6, 3, 1033, L"2204", true},
                                         label_case{6, 3, 1031, L"2400", false}, label_case{6, 3, 1036, L"2400", false}));

}  // namespace
