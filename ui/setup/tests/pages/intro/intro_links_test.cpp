// The intro's privacy links reach the user's browser (the stand-in the https class names) with the messaging
// address of action 2 and element 11 for the intro, in both editions' sentences; the answer stays unset.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/intro/intro_page_fixture.h"
#include "ui/setup/tests/support/browser_links.h"
#include "ui/setup/tests/support/ipm_address.h"

namespace {

class IntroLinks : public plx::setup_testing::intro_page_test {
 protected:
  void SetUp() override {
    intro_page_test::SetUp();
    if (HasFatalFailure()) return;
    browser_.install();
  }
  std::vector<std::wstring> links_opened_by(const std::function<void()>& click, std::size_t expected) {
    return browser_.opened_by(click, expected, [&](const std::wstring& link) { gui([&] { app()->OpenUrl(link); }); });
  }

 private:
  plx::setup_testing::browser_links browser_;
};

TEST_F(IntroLinks, ThePrivacyLinksOpenTheMessagingAddressOfActionTwoAndElementEleven) {
  const struct {
    std::int32_t edition;
    const wchar_t* link;
  } rows[] = {{1, L"dlg_eula_link_2"}, {21, L"privacy_policy_link"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "edition " << r.edition);
    storage.edition = r.edition;
    show(plx::mervik::kPageIntro);
    ASSERT_NE(intro(), nullptr);
    const std::vector<std::wstring> links = links_opened_by([&] { engine_click(r.link); }, 1);
    ASSERT_EQ(links.size(), 1u);
    const plx::setup_testing::ipm_address address = plx::setup_testing::read_ipm_address(links[0]);
    EXPECT_EQ(address.scheme, L"https") << "the engine's double asks for https";
    EXPECT_EQ(address.server, storage.ipm_server);
    EXPECT_EQ(address[L"action"], L"2");
    EXPECT_EQ(address[L"p_elm"], L"11");
    EXPECT_EQ(address[L"p_scr"], L"intro");
    EXPECT_EQ(plx::setup_testing::ipm_key_order_fault(address.names()), "");
    EXPECT_EQ(frame_answer(), plx::mervik::kGuiNoAnswer) << "a link answers nothing";
  }
}

}  // namespace
