// The partner pages' links reach the user's browser (the stand-in the https and http classes name): the
// partner's terms in the setup language's underscore locale, the browser's privacy page as it is (the
// toolbar's terms by plain HTTP), and the google page's help at the messaging address of action 2, element 296.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/partner_offer/partner_page_fixture.h"
#include "ui/setup/tests/support/browser_links.h"
#include "ui/setup/tests/support/ipm_address.h"

namespace {

class PartnerLinks : public plx::setup_testing::partner_page_test {
 protected:
  void SetUp() override {
    partner_page_test::SetUp();
    if (HasFatalFailure()) return;
    browser_.install({L"http"});
    offer(1, true, false, 0);
    offer(3, true, false, 0);
  }
  std::vector<std::wstring> links_opened_by(const wchar_t* link) {
    return browser_.opened_by([&] { engine_click(link); }, 1,
                              [&](const std::wstring& marker) { gui([&] { app()->OpenUrl(marker); }); });
  }

 private:
  plx::setup_testing::browser_links browser_;
};

TEST_F(PartnerLinks, OpenThePartnersPagesWithTheUnderscoreLocale) {
  const struct {
    std::int32_t page;
    const wchar_t* link;
    const wchar_t* url;
  } rows[] = {
      {plx::mervik::kPageSearchOffer, L"google_terms", L"https://www.google.test/intl/en_US/policies/terms/"},
      {plx::mervik::kPageBrowserOffer, L"chrome_terms",
       L"https://www.google.test/intl/en_US/chrome/browser/privacy/eula_text.html"},
      {plx::mervik::kPageBrowserOffer, L"chrome_priv_policy", L"https://www.google.test/chrome/browser/privacy/"},
      {plx::mervik::kPageToolbarOffer, L"gtoolbar_terms",
       L"http://toolbar.google.test/intl/en_US/toolbar/ie/partnereula.html"},
      {plx::mervik::kPageToolbarOffer, L"gtoolbar_priv_policy", L"https://www.google.test/chrome/browser/privacy/"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.link)));
    show(r.page);
    EXPECT_EQ(links_opened_by(r.link), std::vector<std::wstring>{r.url});
    EXPECT_EQ(frame_answer(), plx::mervik::kGuiNoAnswer) << "a link answers nothing";
  }
}

TEST_F(PartnerLinks, LearnMoreOpensTheMessagingAddressOfActionTwoAndElement296) {
  show(plx::mervik::kPageSearchOffer);
  const std::vector<std::wstring> links = links_opened_by(L"learn_more");
  ASSERT_EQ(links.size(), 1u);
  const plx::setup_testing::ipm_address address = plx::setup_testing::read_ipm_address(links[0]);
  EXPECT_EQ(address.server, storage.ipm_server);
  EXPECT_EQ(address[L"action"], L"2");
  EXPECT_EQ(address[L"p_elm"], L"296");
  EXPECT_EQ(state_of(1), 0) << "a link chooses nothing";
}

}  // namespace
