// The browsers installed on the machine, from registry fixtures: which registrations make a record (by name,
// by "ApplicationName", by the executable's name; never a command without a quoted, existing executable),
// each ProgId once in ProgId order, the 32-bit view on a native x86 system, the session user's hive through
// HKEY_USERS in a service context, and the open commands of a family.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "ui/browser/browser_table.h"
#include "ui/browser/installed_browsers.h"
#include "ui/tests/browser/browser_registry.h"

namespace {

using namespace plx::ui::browser;
using namespace plx::ui_testing;

struct record {
  DWORD id;
  std::wstring prog_id;
  std::wstring registered_name;
  std::wstring open_command;
  bool operator==(const record&) const = default;
};

void PrintTo(const record& r, std::ostream* out) {
  *out << std::hex << "0x" << r.id << " " << plx::platform::to_utf8(r.prog_id) << " \""
       << plx::platform::to_utf8(r.registered_name) << "\" " << plx::platform::to_utf8(r.open_command);
}

std::vector<record> enumerate(bool service_context = false) {
  std::vector<InstalledBrowser> browsers;
  const bool found = EnumerateInstalledBrowsers(browsers, service_context);
  EXPECT_EQ(found, !browsers.empty());
  std::vector<record> out;
  for (const InstalledBrowser& b : browsers) out.push_back({b.id, b.prog_id, b.registered_name, b.open_command});
  return out;
}

class InstalledBrowsers : public plx::testing::machine_test {};

TEST_F(InstalledBrowsers, ARegistrationMakesARecordOnlyWithAKnownNameOrExecutableAndAQuotedExistingCommand) {
  const struct {
    const char* what;
    browser_fixture browser;
    std::wstring command;           // the registered open command
    bool install;                   // the stand-in exists at the executable's path
    DWORD id;                       // 0: no record
    std::wstring registered_name;
  } rows[] = {
      {"a known display name", k_chrome, k_chrome.command(), true, 0x20, L"Google Chrome"},
      {"a name with a suffix, found through ApplicationName", k_firefox, k_firefox.command(), true, 0x4, L"Firefox"},
      {"a name with a dot, found by the executable", k_vivaldi, k_vivaldi.command(), true, 0x800, L"Vivaldi"},
      {"an application name holding MicrosoftEdge", k_legacy_edge, k_legacy_edge.command(), true, 0x2,
       L"MicrosoftEdge"},
      {"a command without quotes", k_chrome, k_chrome.executable + L" --single-argument %1", true, 0, L""},
      {"a quoted path and nothing after it", k_chrome, L"\"" + k_chrome.executable + L"\"", true, 0, L""},
      {"an executable that does not exist", k_chrome, k_chrome.command(), false, 0, L""},
      {"a line break after the path", k_chrome, L"\"" + k_chrome.executable + L"\" --single-argument\n%1", true, 0,
       L""},
      {"a command far longer than any", k_chrome, k_chrome.command() + std::wstring(200000, L'x'), true, 0x20,
       L"Google Chrome"},
      {"an executable path naming a folder", k_chrome, L"\"C:\\Program Files\" %1", true, 0, L""},
      {"an unknown name and executable",
       browser_fixture{L"Other", L"OtherHTML", L"C:\\Other\\other.exe", L"%1", L""},
       L"\"C:\\Other\\other.exe\" %1", true, 0, L""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\RegisteredApplications");
    register_application(HKEY_CURRENT_USER, L"", r.browser);
    set_string(HKEY_CURRENT_USER, L"Software\\Classes\\" + r.browser.prog_id + L"\\shell\\open\\command", nullptr,
               r.command);
    if (r.install) plx::testing::install_program_standin(r.browser.executable);
    if (r.id == 0) {
      EXPECT_TRUE(enumerate().empty());
    } else {
      EXPECT_EQ(enumerate(), (std::vector<record>{{r.id, r.browser.prog_id, r.registered_name, r.command}}));
    }
    if (r.install) DeleteFileW(r.browser.executable.c_str());
  }
}

TEST_F(InstalledBrowsers, EachProgIdIsListedOnceInProgIdOrderAndSkippedEntriesLeaveTheOthers) {
  install_user_browser(k_chrome);
  install_machine_browser(k_chrome);  // the same ProgId in the machine's hive
  install_machine_browser(k_firefox);
  install_user_browser(k_internet_explorer);
  // A registration that is not a string, and one without an http association, contribute nothing.
  const DWORD number = 1;
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\RegisteredApplications", L"Numbered", REG_DWORD, &number,
                            sizeof(number)),
            ERROR_SUCCESS);
  set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\RegisteredApplications", L"Opera Stable", L"Software\\Opera\\Capabilities");
  EXPECT_EQ(enumerate(), (std::vector<record>{
                             {0x20, k_chrome.prog_id, L"Google Chrome", k_chrome.command()},
                             {0x4, k_firefox.prog_id, L"Firefox", k_firefox.command()},
                             {0x1, k_internet_explorer.prog_id, L"Internet Explorer", k_internet_explorer.command()},
                         }));
}

TEST_F(InstalledBrowsers, AUserCommandComesBeforeTheMachinesForTheSameProgId) {
  register_application(HKEY_LOCAL_MACHINE, L"", k_chrome, KEY_WOW64_64KEY);
  register_command(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", k_chrome);
  const std::wstring user_command = L"\"" + k_chrome.executable + L"\" --user %1";
  register_command(HKEY_CURRENT_USER, L"Software\\Classes\\", k_chrome, user_command);
  EXPECT_EQ(enumerate(), (std::vector<record>{{0x20, k_chrome.prog_id, L"Google Chrome", user_command}}));
}

TEST_F(InstalledBrowsers, NoBrowserAnswersFalse) {
  std::vector<InstalledBrowser> browsers;
  EXPECT_FALSE(EnumerateInstalledBrowsers(browsers, false));
  EXPECT_TRUE(browsers.empty());
}

TEST_F(InstalledBrowsers, TheFamilysCommandsComeInEnumerationOrder) {
  for (const browser_fixture& b : {k_chrome_beta, k_firefox, k_chrome, k_chrome_canary}) install_machine_browser(b);
  // ProgId order: ChromeBHTML, ChromeCanaryHTML, ChromeHTML.
  EXPECT_EQ(GetBrowserCommands(BrowserFamily(0x20)),
            (std::vector<std::wstring>{k_chrome_beta.command(), k_chrome_canary.command(), k_chrome.command()}));
  EXPECT_EQ(GetBrowserCommands(BrowserFamily(0x8)), std::vector<std::wstring>{k_firefox.command()});
  EXPECT_TRUE(GetBrowserCommands(BrowserFamily(0x200)).empty());
}

class InstalledBrowsersOnX86 : public plx::testing::machine_test {
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.architecture = L"x86";
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(InstalledBrowsersOnX86, TheMachinesThirtyTwoBitViewIsReadToo) {
  register_application(HKEY_LOCAL_MACHINE, L"", k_opera, KEY_WOW64_32KEY);
  register_command(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", k_opera);
  EXPECT_EQ(enumerate(), (std::vector<record>{{0x200, k_opera.prog_id, L"Opera Stable", k_opera.command()}}));
}

// The test process runs as LocalSystem; the profile's user is logged on in session 1 (or nobody is).
class InstalledBrowsersAsService : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override { return local_system_profile(no_session_user); }
  bool no_session_user = false;
};

TEST_F(InstalledBrowsersAsService, TheSessionUsersHiveIsReadThroughHkeyUsers) {
  const std::wstring prefix = profile().user_sid + L"\\";
  register_application(HKEY_USERS, prefix, k_firefox);
  register_command(HKEY_USERS, prefix + L"SOFTWARE\\Classes\\", k_firefox);
  // The machine's classes come first for a ProgId of the user's hive.
  register_application(HKEY_USERS, prefix, k_chrome);
  register_command(HKEY_USERS, prefix + L"SOFTWARE\\Classes\\", k_chrome, L"\"" + k_chrome.executable + L"\" --user %1");
  register_command(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", k_chrome);
  EXPECT_EQ(enumerate(true), (std::vector<record>{
                                 {0x20, k_chrome.prog_id, L"Google Chrome", k_chrome.command()},
                                 {0x4, k_firefox.prog_id, L"Firefox", k_firefox.command()},
                             }));
}

class InstalledBrowsersWithoutSessionUser : public InstalledBrowsersAsService {
 protected:
  InstalledBrowsersWithoutSessionUser() { no_session_user = true; }
};

TEST_F(InstalledBrowsersWithoutSessionUser, AServiceContextRaisesTheSystemLayersError) {
  install_machine_browser(k_chrome);
  std::vector<InstalledBrowser> browsers;
  try {
    EnumerateInstalledBrowsers(browsers, true);
    ADD_FAILURE() << "no error raised";
  } catch (const plx::exceptions::error& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot get active session ID."), std::string::npos) << e.what();
  }
}

}  // namespace
