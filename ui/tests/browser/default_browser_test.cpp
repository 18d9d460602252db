// The user's default browser: the user's choice for "http" (the newer of "UserChoiceLatest" and
// "UserChoice", whichever order they were written in), the installed browser registering that ProgId, the
// shell's association command before Windows 8, and the refusal under a service account.
#include <gtest/gtest.h>

#include <string>

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "system/registry/registry_exceptions.h"
#include "tests/support/machine_fixture.h"
#include "ui/browser/default_browser.h"
#include "ui/tests/browser/browser_registry.h"

namespace {

using namespace plx::ui::browser;
using namespace plx::ui_testing;

// Seconds of the machine's clock pass fast, so that two writes a machine second apart have last-write times
// that differ.
class DefaultBrowser : public plx::testing::scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    for (const browser_fixture& b : {k_chrome, k_firefox, k_internet_explorer}) install_machine_browser(b);
  }
};

TEST_F(DefaultBrowser, TheNewerOfTheTwoUserChoicesNamesTheDefault) {
  const struct {
    const char* what;
    const wchar_t* first;   // ProgId written first, into UserChoice (or none)
    const wchar_t* second;  // then into UserChoiceLatest (or none)
    bool latest_first;      // UserChoiceLatest written before UserChoice
    std::wstring prog_id;
    DWORD id;
  } rows[] = {
      {"UserChoiceLatest written last", L"FirefoxURL-308046B0AF4A39CB", L"ChromeHTML", false, L"ChromeHTML", 0x20},
      {"UserChoice written last", L"FirefoxURL-308046B0AF4A39CB", L"ChromeHTML", true, L"FirefoxURL-308046B0AF4A39CB",
       0x4},
      {"only UserChoiceLatest", nullptr, L"IE.HTTP", false, L"IE.HTTP", 0x1},
      {"only UserChoice", L"ChromeHTML", nullptr, false, L"ChromeHTML", 0x20},
      {"a ProgId no installed browser registers", L"OperaStable", nullptr, false, L"OperaStable", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    RegDeleteTreeW(HKEY_CURRENT_USER, k_http_choice.c_str());
    const auto write_choice = [&] {
      if (r.first) set_user_choice(r.first, false);
    };
    const auto write_latest = [&] {
      if (r.second) set_user_choice(r.second, true);
    };
    if (r.latest_first) {
      write_latest();
      Sleep(1000);
      write_choice();
    } else {
      write_choice();
      Sleep(1000);
      write_latest();
    }
    EXPECT_EQ(GetUserChoiceProgId(), r.prog_id);
    EXPECT_EQ(DetectDefaultBrowser(), r.id);
  }
}

TEST_F(DefaultBrowser, WithoutAnyUserChoiceTheRegistryErrorIsRaisedAndTheDefaultIsUnknown) {
  EXPECT_THROW(GetUserChoiceProgId(), plx::registry::exceptions::registry_error);
  EXPECT_EQ(DetectDefaultBrowser(), 0u);
  // A UserChoice key without its value is no choice either.
  set_string(HKEY_CURRENT_USER, k_http_choice + L"UserChoice", L"Hash", L"x");
  EXPECT_THROW(GetUserChoiceProgId(), plx::registry::exceptions::registry_error);
  EXPECT_EQ(DetectDefaultBrowser(), 0u);
}

TEST_F(DefaultBrowser, NoInstalledBrowserMeansNoDefaultWhateverTheChoice) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\RegisteredApplications");
  set_user_choice(L"ChromeHTML", false);
  EXPECT_EQ(DetectDefaultBrowser(), 0u);
}

class DefaultBrowserBeforeWindows8 : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.major_version = 6;
    p.minor_version = 1;
    p.build_number = 7601;
    p.product_name = L"Windows 7 Professional";
    return p;
  }
};

TEST_F(DefaultBrowserBeforeWindows8, TheShellsAssociationCommandNamesTheBrowserWhoseCommandItContains) {
  for (const browser_fixture& b : {k_chrome, k_firefox}) install_machine_browser(b);
  // A user choice is not looked at before Windows 8.
  set_user_choice(k_chrome.prog_id, false);
  EXPECT_EQ(DetectDefaultBrowser(), 0u) << "no association command yet";
  std::wstring upper = k_firefox.command();
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  set_string(HKEY_CURRENT_USER, L"Software\\Classes\\http\\shell\\open\\command", nullptr, upper);
  EXPECT_EQ(DetectDefaultBrowser(), 0x4u) << "compared without regard to case";
  set_string(HKEY_CURRENT_USER, L"Software\\Classes\\http\\shell\\open\\command", nullptr, L"\"C:\\x\\other.exe\" %1");
  EXPECT_EQ(DetectDefaultBrowser(), 0u);
}

class DefaultBrowserAsService : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["run_as"] = "local_service";
    return p;
  }
};

TEST_F(DefaultBrowserAsService, AServiceAccountIsRefusedWithTheFrameworksErrorNotARegistryOne) {
  try {
    DetectDefaultBrowser();
    ADD_FAILURE() << "no error raised";
  } catch (const plx::registry::exceptions::registry_error& e) {
    ADD_FAILURE() << "a registry error: " << e.what();
  } catch (const plx::exceptions::error& e) {
    EXPECT_NE(std::string(e.what()).find("Get default browser can not be called from service side."), std::string::npos)
        << e.what();
  }
}

}  // namespace
