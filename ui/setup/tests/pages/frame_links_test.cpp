// The frame's links reach the user's browser (the stand-in the https class names): help opens the messaging
// address of action 2 and element 222 for the page on screen, the EULA link opens the licence page of the
// edition's brand, and an edition outside the brands' groups opens nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/pages/eula_hosts.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/setup/tests/support/browser_links.h"
#include "ui/setup/tests/support/ipm_address.h"

namespace {

class FrameLinks : public plx::setup_testing::frame_page_test {
 protected:
  void SetUp() override {
    plx::setup_testing::frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    browser_.install();
  }

  // The links the browser got from `click`, which opens `expected` of them.
  std::vector<std::wstring> links_opened_by(const std::function<void()>& click, std::size_t expected) {
    return browser_.opened_by(click, expected, [&](const std::wstring& link) { gui([&] { app()->OpenUrl(link); }); });
  }

 private:
  plx::setup_testing::browser_links browser_;
};

TEST_F(FrameLinks, TheEulaLinkOpensTheLicencePageOfTheEditionsBrand) {
  using namespace plx::setup_pages;
  struct row {
    std::int32_t edition;
    std::vector<std::wstring> links;
  };
  const row rows[] = {
      {1, {std::wstring(L"https://") + kDoradEulaHost + L"/en-US/eula#pc"}},
      {21, {std::wstring(L"https://") + kDoradEulaHost + L"/en-US/eula#pc"}},
      {16, {std::wstring(L"https://") + kXalEulaHost + L"/en-US/eula#pc"}},
      {24, {std::wstring(L"https://") + kYeldaEulaHost + L"/en/license-agreement-terms-of-use"}},
      {33, {std::wstring(L"https://") + kYeldaEulaHost + L"/en/license-agreement-terms-of-use"}},
      {27, {std::wstring(L"https://") + kTolvarRedirectHost + L"/932743328/?SSDCAT=175"}},
      {13, {}},
      {-1, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "edition " << r.edition);
    storage.edition = r.edition;
    show(plx::mervik::kPageIntro);
    EXPECT_EQ(links_opened_by([&] { engine_click(L"dlg_eula_link"); }, r.links.size()), r.links);
    EXPECT_EQ(frame_answer(), plx::mervik::kGuiNoAnswer) << "a link answers nothing";
  }
}

TEST_F(FrameLinks, HelpOpensTheMessagingAddressOfThePageOnScreenOnceUntilAnswered) {
  storage.edition = 1;
  std::vector<std::wstring> help;
  std::vector<std::wstring> help_after_answer;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageIntro, [&] {
    help = links_opened_by([&] { engine_click(L"help"); }, 1);
    engine_click(L"next");
    help_after_answer = links_opened_by([&] { engine_click(L"help"); }, 0);
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext) << "help leaves the page waiting";
  ASSERT_EQ(help.size(), 1u);
  const plx::setup_testing::ipm_address address = plx::setup_testing::read_ipm_address(help[0]);
  EXPECT_EQ(address.scheme, L"https") << "the engine's double asks for https";
  EXPECT_EQ(address.server, storage.ipm_server);
  EXPECT_EQ(address[L"action"], L"2");
  EXPECT_EQ(address[L"p_elm"], L"222");
  EXPECT_EQ(address[L"p_scr"], L"intro");
  EXPECT_EQ(address[L"p_lng"], L"en");
  EXPECT_EQ(address[L"p_wndwidth"], L"1010");
  EXPECT_EQ(plx::setup_testing::ipm_key_order_fault(address.names()), "");
  EXPECT_TRUE(help_after_answer.empty()) << "an answered page opens no help";
}

}  // namespace
