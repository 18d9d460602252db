// Links without a recognised default browser go to the shell: in an elevated process through the desktop
// shell's object (so the browser runs with the shell's unelevated token: without a running shell nothing
// opens), in one that is not elevated through ShellExecuteW; without a class for the URL's scheme, nowhere.
// Links with one go to its family's browser, or for a long link to another that takes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/program_standin.h"
#include "tests/support/shell_standins.h"
#include "ui/app/px_app.h"
#include "ui/tests/browser/browser_registry.h"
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

namespace {

using namespace plx::ui_testing;

// A recognised default browser: the link goes to its family's first command that starts, a long one (2001
// UTF-16 units and more) past Internet Explorer (and Opera before Windows 10) to the first other installed
// browser that is not legacy Edge; from an elevated process that cannot get the session user's token, not
// to the browser.
struct browser_case {
  const char* what;
  DWORD major_version;
  bool elevated;
  std::vector<browser_fixture> installed;
  std::wstring default_prog_id;
  std::size_t url_length;
  const browser_fixture* opened;  // null: nothing opens
};

void PrintTo(const browser_case& c, std::ostream* out) { *out << c.what; }

class OpenUrlBrowserTest : public plx::testing::machine_test, public testing::WithParamInterface<browser_case> {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = GetParam().elevated;
    if (GetParam().major_version == 6) {
      p.major_version = 6;
      p.minor_version = 3;
      p.build_number = 9600;
    }
    return p;
  }
};

// An https URL of exactly `length` characters.
std::wstring url_of_length(std::size_t length) {
  std::wstring url = L"https://example.test/?q=";
  url.resize(length, L'a');
  return url;
}

TEST_P(OpenUrlBrowserTest, ALinkGoesToTheBrowserItsLengthAllows) {
  const browser_case& c = GetParam();
  // The user's own registrations: a process that is not elevated cannot write the machine's.
  for (const browser_fixture& b : c.installed) ASSERT_NO_FATAL_FAILURE(install_user_browser(b));
  ASSERT_NO_FATAL_FAILURE(set_user_choice(c.default_prog_id, false));
  const std::wstring url = url_of_length(c.url_length);
  std::vector<HANDLE> ran;
  for (const browser_fixture& b : c.installed) ran.push_back(plx::testing::program_standin_ran_event(b.image()));

  PxApp app;
  app.OpenUrl(url);
  if (c.opened) {
    std::size_t at = 0;
    while (c.installed[at].image() != c.opened->image()) ++at;
    EXPECT_EQ(WaitForSingleObject(ran[at], INFINITE), WAIT_OBJECT_0);
    const std::vector<std::wstring> runs = plx::testing::program_standin_runs(c.opened->image());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].substr(0, c.opened->executable.size() + 2), L"\"" + c.opened->executable + L"\"");
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(runs[0].c_str(), &count);
    EXPECT_NE(std::find(argv, argv + count, url), argv + count) << "the URL as one argument";
    LocalFree(argv);
  }
  // Nothing else starts: LaunchBrowser had returned before OpenUrl did.
  for (const browser_fixture& b : c.installed) {
    if (c.opened && b.image() == c.opened->image()) continue;
    EXPECT_TRUE(plx::testing::program_standin_runs(b.image()).empty()) << plx::platform::to_utf8(b.image());
  }
  for (HANDLE h : ran) CloseHandle(h);
}

const std::vector<browser_fixture> k_with_ie{k_legacy_edge, k_internet_explorer, k_chrome};
const std::vector<browser_fixture> k_with_opera{k_legacy_edge, k_opera, k_firefox};

INSTANTIATE_TEST_SUITE_P(
    Browsers, OpenUrlBrowserTest,
    testing::Values(
        browser_case{"2000 characters to the default", 10, false, k_with_ie, k_internet_explorer.prog_id, 2000,
                     &k_internet_explorer},
        browser_case{"2001 characters past IE and legacy Edge", 10, false, k_with_ie, k_internet_explorer.prog_id, 2001,
                     &k_chrome},
        browser_case{"2001 characters without another browser", 10, false, {k_legacy_edge, k_internet_explorer},
                     k_internet_explorer.prog_id, 2001, &k_internet_explorer},
        browser_case{"2001 characters to Opera on Windows 10", 10, false, k_with_opera, k_opera.prog_id, 2001, &k_opera},
        browser_case{"2001 characters past Opera before Windows 10", 6, false, k_with_opera, k_opera.prog_id, 2001,
                     &k_firefox},
        browser_case{"2001 characters to Chrome", 10, false, k_with_ie, k_chrome.prog_id, 2001, &k_chrome},
        browser_case{"elevated without the session user's token", 10, true, k_with_ie, k_chrome.prog_id, 100,
                     nullptr}),
    [](const testing::TestParamInfo<browser_case>& info) { return "case" + std::to_string(info.index); });

// An elevated process that cannot start the default browser with the session user's token leaves the link to
// the desktop shell, which opens it with its own (unelevated) rights.
class OpenUrlFallbackTest : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = true;
    return p;
  }
};

TEST_F(OpenUrlFallbackTest, ABrowserThatCannotStartLeavesTheLinkToTheDesktopShell) {
  plx::ui_testing::install_ui_modules(machine());
  for (const browser_fixture& b : k_with_ie) ASSERT_NO_FATAL_FAILURE(install_user_browser(b));
  ASSERT_NO_FATAL_FAILURE(set_user_choice(k_chrome.prog_id, false));
  plx::testing::install_program_standin(plx::testing::k_browser_standin);
  const std::wstring command = L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"%1\"";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\https\\shell\\open\\command", nullptr, REG_SZ,
                            command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const DWORD shell = plx::testing::start_explorer_standin();
  HANDLE ran = plx::testing::browser_standin_ran_event();
  ASSERT_NE(ran, nullptr);

  PxApp app;
  app.OpenUrl(k_url);
  EXPECT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(plx::testing::browser_standin_runs(),
            (std::vector<std::wstring>{L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"" + k_url + L"\""}));
  EXPECT_TRUE(plx::testing::program_standin_runs(k_chrome.image()).empty());
  CloseHandle(ran);
  plx::testing::end_explorer_standin(shell);
}

}  // namespace
