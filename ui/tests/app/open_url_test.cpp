// Links without a recognised default browser go to the shell: in an elevated process through the desktop
// shell's object (so the browser runs with the shell's unelevated token: without a running shell nothing
// opens), in one that is not elevated through ShellExecuteW; without a class for the URL's scheme, nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/program_standin.h"
#include "tests/support/shell_standins.h"
#include "ui/app/px_app.h"
#include "ui/tests/support/ui_test_module.h"

namespace {

const std::wstring k_url = L"https://example.test/page?next=http://inner.test/&a=1";

// Whether the process is elevated, whether the desktop shell runs and the scheme has an open command, and
// whether the browser gets the link.
struct link_case {
  bool elevated;
  bool shell_runs;
  bool class_registered;
  bool opened;
};

class OpenUrlTest : public plx::testing::machine_test, public testing::WithParamInterface<link_case> {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = GetParam().elevated;
    return p;
  }
};

TEST_P(OpenUrlTest, ALinkTakesTheShellsRoad) {
  const link_case& c = GetParam();
  plx::ui_testing::install_ui_modules(machine());
  plx::testing::install_program_standin(plx::testing::k_browser_standin);
  if (c.class_registered) {
    // The user's own classes, which a process that is not elevated may write too.
    const std::wstring command = L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"%1\"";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\https\\shell\\open\\command", nullptr, REG_SZ,
                              command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  const DWORD shell = c.shell_runs ? plx::testing::start_explorer_standin() : 0;
  HANDLE ran = plx::testing::browser_standin_ran_event();
  ASSERT_NE(ran, nullptr);

  PxApp app;
  app.OpenUrl(k_url);
  if (c.opened) {
    // The browser is a process of its own: wait until it recorded its command line.
    EXPECT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(plx::testing::browser_standin_runs(),
              (std::vector<std::wstring>{L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"" + k_url +
                                         L"\""}));
  } else {
    // Nothing was started: the shell road failed before any process, so no run can come later.
    EXPECT_TRUE(plx::testing::browser_standin_runs().empty());
  }
  CloseHandle(ran);
  if (shell) plx::testing::end_explorer_standin(shell);
}

INSTANTIATE_TEST_SUITE_P(Roads, OpenUrlTest,
                         testing::Values(link_case{true, true, true, true},     // the desktop shell opens it
                                         link_case{true, false, true, false},   // never ShellExecuteW elevated
                                         link_case{false, false, true, true},   // ShellExecuteW
                                         link_case{true, true, false, false},   // no class: nothing
                                         link_case{false, false, false, false}));

}  // namespace
