// The setup application's links on the real GUI thread: a link reaches the browser stand-in once, through
// the desktop shell when it runs, else through the shell's plain start, else through the legacy browser;
// a localized pattern gets the setup language's locale.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/program_standin.h"
#include "tests/support/shell_standins.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

using plx::setup_testing::setup_gui_test;

constexpr const wchar_t* k_legacy_browser = L"C:\\Windows\\System32\\iexplore.exe";

std::wstring BrowserLine(const std::wstring& url) {
  return L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"" + url + L"\"";
}

void RegisterHttpsCommand(const std::wstring& command) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\https\\shell\\open\\command", nullptr, REG_SZ,
                            command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Runs `open` and waits until `image` has recorded one run more than before. The ran event is the image's
// named event, which an earlier run may still hold set: the count decides, the event only wakes.
void OpenAndWaitForRun(const std::wstring& image, const std::function<void()>& open) {
  const std::size_t before = plx::testing::program_standin_runs(image).size();
  HANDLE ran = plx::testing::program_standin_ran_event(image);
  ASSERT_NE(ran, nullptr);
  ResetEvent(ran);
  open();
  while (plx::testing::program_standin_runs(image).size() <= before) {
    ASSERT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
    ResetEvent(ran);
  }
  CloseHandle(ran);
}

class SetupLinksTest : public setup_gui_test {};

TEST_F(SetupLinksTest, ALinkTakesTheFirstRoadThatOpensIt) {
  const std::wstring url = L"https://help.dorad.test/setup?topic=intro&lang=de";
  struct road_case {
    const char* name;
    bool shell_runs;
    bool class_works;  // the scheme's command names the browser (else a program that is not there)
    const wchar_t* image;  // the program that gets the link
    std::wstring line;
  };
  const road_case cases[] = {
      {"the desktop shell", true, true, plx::testing::k_browser_image, BrowserLine(url)},
      {"the shell object fails: ShellExecuteW", false, true, plx::testing::k_browser_image, BrowserLine(url)},
      {"ShellExecuteW answers 2: the legacy browser", false, false, L"iexplore.exe",
       L"\"iexplore.exe\" " + url},
  };
  plx::testing::install_program_standin(plx::testing::k_browser_standin);
  plx::testing::install_program_standin(k_legacy_browser);
  ASSERT_TRUE(start_gui());
  for (const road_case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterHttpsCommand(c.class_works ? L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"%1\""
                                       : std::wstring(L"\"C:\\Program Files\\Gone.exe\" \"%1\""));
    const DWORD shell = c.shell_runs ? plx::testing::start_explorer_standin() : 0;
    const std::size_t browser_before = plx::testing::program_standin_runs(plx::testing::k_browser_image).size();
    const std::size_t legacy_before = plx::testing::program_standin_runs(L"iexplore.exe").size();
    OpenAndWaitForRun(c.image, [&url] { ASSERT_TRUE(on_gui([&url] { app()->OpenUrl(url); })); });
    // OpenUrl has returned: every start it made has been made, so the counts are final.
    const auto browser = plx::testing::program_standin_runs(plx::testing::k_browser_image);
    const auto legacy = plx::testing::program_standin_runs(L"iexplore.exe");
    const auto& runs = c.image == plx::testing::k_browser_image ? browser : legacy;
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), c.line);
    EXPECT_EQ(browser.size(), browser_before + (c.image == plx::testing::k_browser_image ? 1 : 0));
    EXPECT_EQ(legacy.size(), legacy_before + (c.image == plx::testing::k_browser_image ? 0 : 1));
    if (shell) plx::testing::end_explorer_standin(shell);
  }
}

TEST_F(SetupLinksTest, ALocalizedPatternGetsTheSetupLanguagesLocale) {
  struct locale_case {
    std::uint16_t language;
    bool dash;
    const wchar_t* locale;
  };
  const locale_case cases[] = {
      {1031, true, L"de-DE"},
      {1031, false, L"de_DE"},
      {1033, false, L"en_US"},
      {0x0007, true, L"en-US"},   // a neutral language has no country
      {0x0007, false, L"en_US"},
  };
  plx::testing::register_browser_standin(L"https");
  ASSERT_TRUE(start_gui());
  for (const locale_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << (c.dash ? ", dash" : ""));
    storage.language = c.language;
    const bool dash = c.dash;
    OpenAndWaitForRun(plx::testing::k_browser_image, [dash] {
      ASSERT_TRUE(on_gui([dash] { app()->OpenLocalizedUrl(L"https://help.dorad.test/%s/setup.html", dash); }));
    });
    const auto runs = plx::testing::browser_standin_runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), BrowserLine(L"https://help.dorad.test/" + std::wstring(c.locale) + L"/setup.html"));
  }
}

}  // namespace
