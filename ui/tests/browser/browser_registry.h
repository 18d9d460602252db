// Registry fixtures of installed browsers for the browser tests: a browser's registration (its
// RegisteredApplications value, capabilities and "http" ProgId) in a hive, its ProgId's open command in a
// classes key, its stand-in program at the command's path (tests/support/program_standin.h, which records
// each run's command line and whether its token is elevated), and the user's choice for "http".
//
// Thread safety: the test's thread, while its machine is attached.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/windows.h"
#include "tests/support/program_standin.h"

namespace plx::ui_testing {

struct browser_fixture {
  std::wstring application;       // the value name under RegisteredApplications
  std::wstring prog_id;           // its "http" association
  std::wstring executable;        // the stand-in's Windows path
  std::wstring arguments;         // what follows the quoted executable in the open command
  std::wstring application_name;  // the capabilities' "ApplicationName"; empty: none

  std::wstring capabilities() const { return L"Software\\Clients\\StartMenuInternet\\" + application + L"\\Capabilities"; }
  std::wstring command() const { return L"\"" + executable + L"\" " + arguments; }
  std::wstring image() const { return executable.substr(executable.find_last_of(L'\\') + 1); }
};

inline const browser_fixture k_chrome{L"Google Chrome", L"ChromeHTML",
                                      L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                                      L"--single-argument %1", L""};
inline const browser_fixture k_chrome_canary{L"Google Chrome Canary", L"ChromeCanaryHTML",
                                             L"C:\\Users\\User\\AppData\\Local\\Google\\Chrome SxS\\chrome.exe",
                                             L"--single-argument %1", L""};
inline const browser_fixture k_chrome_beta{L"Google Chrome Beta", L"ChromeBHTML",
                                           L"C:\\Program Files\\Google\\Chrome Beta\\Application\\chrome.exe",
                                           L"--single-argument %1", L""};
// Registered under its installation's name with a hexadecimal suffix: found through "ApplicationName".
inline const browser_fixture k_firefox{L"Firefox-308046B0AF4A39CB", L"FirefoxURL-308046B0AF4A39CB",
                                       L"C:\\Program Files\\Mozilla Firefox\\firefox.exe", L"-osint -url \"%1\"",
                                       L"Firefox"};
inline const browser_fixture k_internet_explorer{L"Internet Explorer", L"IE.HTTP",
                                                 L"C:\\Program Files\\Internet Explorer\\iexplore.exe", L"%1", L""};
inline const browser_fixture k_legacy_edge{
    L"Microsoft.MicrosoftEdge_8wekyb3d8bbwe", L"AppXq0fevzme2pys62n3e0fbqa7peapykr8v",
    L"C:\\Windows\\SystemApps\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\MicrosoftEdge.exe", L"%1",
    L"@{Microsoft.MicrosoftEdge_44.19041.1266.0_neutral__8wekyb3d8bbwe?ms-resource://Microsoft.MicrosoftEdge/AppName}"};
// A name the table does not know: found by its executable's name.
inline const browser_fixture k_vivaldi{L"Vivaldi.PJ3WCOMPSOXXFOGGKV6EPAQIGA", L"VivaldiHTM.PJ3W",
                                       L"C:\\Users\\User\\AppData\\Local\\Vivaldi\\Application\\vivaldi.exe", L"%1", L""};
inline const browser_fixture k_opera{L"Opera Stable", L"OperaStable", L"C:\\Program Files\\Opera\\opera.exe", L"%1", L""};

inline void set_string(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value,
                       REGSAM view = 0) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The registration in the hive `root`\`prefix` (prefix empty or ending in "\"), in the view given.
inline void register_application(HKEY root, const std::wstring& prefix, const browser_fixture& b, REGSAM view = 0) {
  set_string(root, prefix + L"SOFTWARE\\RegisteredApplications", b.application.c_str(), b.capabilities(), view);
  set_string(root, prefix + b.capabilities() + L"\\URLAssociations", L"http", b.prog_id, view);
  if (!b.application_name.empty()) {
    set_string(root, prefix + b.capabilities(), L"ApplicationName", b.application_name, view);
  }
}

// The ProgId's open command below `root`\`classes` (e.g. "SOFTWARE\Classes\"), and the stand-in at its path
// unless it is there.
inline void register_command(HKEY root, const std::wstring& classes, const browser_fixture& b,
                             const std::wstring& command) {
  set_string(root, classes + b.prog_id + L"\\shell\\open\\command", nullptr, command);
  if (GetFileAttributesW(b.executable.c_str()) == INVALID_FILE_ATTRIBUTES) {
    plx::testing::install_program_standin(b.executable);
  }
}
inline void register_command(HKEY root, const std::wstring& classes, const browser_fixture& b) {
  register_command(root, classes, b, b.command());
}

// The browser registered in the machine's hive (64-bit view) with its command in the machine's classes.
inline void install_machine_browser(const browser_fixture& b) {
  register_application(HKEY_LOCAL_MACHINE, L"", b, KEY_WOW64_64KEY);
  register_command(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", b);
}

// The browser registered in the current user's hive with its command in the user's classes.
inline void install_user_browser(const browser_fixture& b) {
  register_application(HKEY_CURRENT_USER, L"", b);
  register_command(HKEY_CURRENT_USER, L"Software\\Classes\\", b);
}

// A machine whose test process runs as LocalSystem, with the profile's user (an administrator under UAC)
// logged on in session 1, or with nobody logged on.
inline plx::platform::machine_profile local_system_profile(bool nobody_logged_on) {
  plx::platform::machine_profile p;
  p.document["run_as"] = "system";
  if (nobody_logged_on) p.document["sessions"] = Json::Value(Json::arrayValue);
  return p;
}

inline const std::wstring k_http_choice = L"SOFTWARE\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\";

// The user's choice of the "http" handler in "UserChoice" ("UserChoiceLatest\ProgId" for `latest`).
inline void set_user_choice(const std::wstring& prog_id, bool latest) {
  set_string(HKEY_CURRENT_USER, k_http_choice + (latest ? L"UserChoiceLatest\\ProgId" : L"UserChoice"), L"ProgId",
             prog_id);
}

}  // namespace plx::ui_testing
