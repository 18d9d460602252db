// The frame's links reach the user's browser (the stand-in the https class names): help opens the messaging
// address of action 2 and element 222 for the page on screen, the EULA link opens the licence page of the
// edition's brand, and an edition outside the brands' groups opens nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_standin.h"
#include "tests/support/shell_standins.h"
#include "ui/setup/pages/eula_hosts.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/setup/tests/support/ipm_address.h"

namespace {

using plx::testing::k_browser_image;
using plx::testing::k_browser_standin;

class FrameLinks : public plx::setup_testing::frame_page_test {
 protected:
  void SetUp() override {
    plx::setup_testing::frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    plx::testing::install_program_standin(k_browser_standin);
    // No desktop shell runs: the link takes the shell's plain start over the https class.
    const std::wstring command = L"\"" + std::wstring(k_browser_standin) + L"\" \"%1\"";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\https\\shell\\open\\command", nullptr, REG_SZ,
                              command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  // The links the browser got from `click`, which opens `expected` of them. A marker link opened after the
  // click ends the wait when the click opens none; a run is recorded once the browser has run.
  std::vector<std::wstring> links_opened_by(const std::function<void()>& click, std::size_t expected) {
    const std::wstring marker = L"https://marker.test/" + std::to_wstring(++markers_);
    const std::size_t before = plx::testing::program_standin_runs(k_browser_image).size();
    HANDLE ran = plx::testing::program_standin_ran_event(k_browser_image);
    EXPECT_NE(ran, nullptr);
    click();
    gui([&] { app()->OpenUrl(marker); });
    std::vector<std::wstring> links;
    bool marker_seen = false;
    for (;;) {
      links.clear();
      marker_seen = false;
      const std::vector<std::wstring> runs = plx::testing::program_standin_runs(k_browser_image);
      for (std::size_t at = before; at < runs.size(); ++at) {
        const std::wstring link = link_of(runs[at]);
        if (link == marker) marker_seen = true;
        else links.push_back(link);
      }
      if ((marker_seen && links.size() >= expected) || !ran) break;
      if (WaitForSingleObject(ran, plx::setup_testing::k_gui_wait) != WAIT_OBJECT_0) break;
      ResetEvent(ran);
    }
    if (ran) CloseHandle(ran);
    EXPECT_TRUE(marker_seen) << "the browser never ran";
    return links;
  }

 private:
  // The link of a browser run's command line ("<browser>" "<link>").
  static std::wstring link_of(const std::wstring& line) {
    const std::wstring program = L"\"" + std::wstring(k_browser_standin) + L"\" \"";
    if (line.rfind(program, 0) != 0 || line.size() < program.size() + 1 || line.back() != L'"') return line;
    return line.substr(program.size(), line.size() - program.size() - 1);
  }
  int markers_ = 0;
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
