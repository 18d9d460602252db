// Installed browsers from the registrations of the user's hive and the machine's.
#include "ui/browser/installed_browsers.h"

#include <algorithm>
#include <cwctype>
#include <exception>

#include "base/environment/os_version.h"
#include "base/files/paths/path_names.h"
#include "framework/strings/conversions.h"
#include "platform/files/files.h"
#include "system/processes/security/tokens.h"
#include "system/registry/key.h"
#include "system/registry/registry_try_get.h"
#include "ui/browser/browser_table.h"
#include "platform/base/wide.h"

namespace plx::ui::browser {

namespace {

// Builds the browser list by walking each hive's registered applications, identifying each against
// the browser table and keeping those whose open command names an existing file.
// EnumerateInstalledBrowsers visits the user's registrations before the machine's, then sorts and
// removes duplicates so that the user's entry wins. GetBrowserCommands filters that list by id
// bits. The helpers report missing data as empty or false, so one bad entry is skipped without
// ending the walk.
constexpr REGSAM k_read = KEY_READ;

struct registered_application {
  std::wstring name;
  // A key path relative to the same hive, to which the user's prefix is added before use.
  std::wstring capabilities;
};

// A string value of `root`\`path` read with `access`; false when the key or the value is missing.
bool read_string(HKEY root, const std::wstring& path, REGSAM access, const wchar_t* value_name, std::wstring& out) {
  registry::key_path where(root, path);
  where.flags = access;
  // An empty value counts as missing, which lets callers go on to their next source.
  return registry::TryGetStringValue(registry::key_vessel(where), out, value_name) && !out.empty();
}

// The REG_SZ values of the hive's RegisteredApplications; empty on any registry error.
std::vector<registered_application> registered_applications(HKEY root, const std::wstring& prefix, REGSAM access) {
  std::vector<registered_application> found;
  try {
    registry::key_path where(root, prefix + L"SOFTWARE\\RegisteredApplications");
    where.flags = access;
    const registry::key<> opened = registry::key_vessel(where).open(0);
    const registry::key_vessel key(opened.get(), false);
    for (const registry::value_name_entry& value : key.enum_value_names()) {
      // Other value types are skipped before their text is queried.
      if (value.type != REG_SZ) continue;
      found.push_back({value.name, key.query_string(value.name.c_str())});
    }
  } catch (const std::exception&) {
    // An error midway discards the entries already collected, so a hive's list is complete or
    // empty.
    return {};
  }
  return found;
}

// An empty part would match any text.
bool contains_ignoring_case(const std::wstring& text, const std::wstring& part) {
  const auto lower = [](wchar_t c) { return std::towlower(c); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](wchar_t a, wchar_t b) { return lower(a) == lower(b); }) != text.end();
}

DWORD id_by_name(const std::wstring& name) {
  try {
    return BrowserIdByDisplayName(strings::to_narrow_utf8(name));
  } catch (const std::exception&) {
    return 0;  // no UTF-8 form: no table name either
  }
}

// The default value of the ProgId's open command.
std::wstring open_command(HKEY root, const std::wstring& prefix, REGSAM access, const std::wstring& prog_id) {
  const std::wstring command_path = prog_id + L"\\shell\\open\\command";
  std::wstring command;
  // With HKEY_USERS as root, the machine's classes are tried before those under the user's SID.
  // The other branch asks the user's classes root first and the machine's last.
  if (root == HKEY_USERS) {
    if (read_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\" + command_path, access, nullptr, command)) return command;
    read_string(HKEY_USERS, prefix + L"SOFTWARE\\Classes\\" + command_path, access, nullptr, command);
    return command;
  }
  auto [classes, code] = registry::open_user_classes_root(access);
  if (code == ERROR_SUCCESS) {
    const registry::key<> owned(classes, true);
    if (read_string(owned.get(), command_path, 0, nullptr, command)) return command;
  }
  read_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\" + command_path, access, nullptr, command);
  return command;
}

// The executable's path of a command matching ^"([^"]+)".+$ (a quoted path followed by at least one more
// character, none of them a line terminator), checked by hand: a regular-expression engine that recurses
// per character would overflow its stack on a long value that the user's own programs may write.
bool executable_of(const std::wstring& command, std::wstring& path) {
  // Four characters are the shortest match: two quotes, one path character and one character after
  // them.
  if (command.size() < 4 || command[0] != L'"') return false;
  const std::size_t closing = command.find(L'"', 1);
  // In "C:\b.exe" %1, quotes included, the closing quote is at 9 and the path is the 8 characters
  // from 1. Without anything after that quote the command is rejected.
  if (closing == std::wstring::npos || closing == 1 || closing + 1 >= command.size()) return false;
  const auto line_terminator = [](wchar_t c) { return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029; };
  if (std::any_of(command.begin() + static_cast<std::ptrdiff_t>(closing) + 1, command.end(), line_terminator)) {
    return false;
  }
  path = command.substr(1, closing - 1);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // The file must exist now, and a directory does not count. The path has been assigned even when
  // this answers false.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Appends to the list without sorting or checking for duplicates; the caller does both after the
// last hive.
void enumerate_hive(HKEY root, REGSAM access, std::vector<InstalledBrowser>& browsers) {
  std::wstring prefix;
  // Under HKEY_USERS each path must begin with the user's SID. For other roots the prefix stays
  // empty and paths start at the root itself.
  if (root == HKEY_USERS) prefix = systools::GetTokenUserSid(systools::GetActiveSessionUserToken()) + L"\\";
  for (const registered_application& application : registered_applications(root, prefix, access)) {
    InstalledBrowser browser;
    // An application that registers nothing for "http" is no browser for this purpose.
    if (!read_string(root, prefix + application.capabilities + L"\\URLAssociations", access | KEY_QUERY_VALUE, L"http",
                     browser.prog_id)) {
      continue;
    }
    // A name such as "Safari.2" becomes "Safari"; without a dot, the whole name is kept.
    browser.registered_name = application.name.substr(0, application.name.find(L'.'));
    browser.id = id_by_name(browser.registered_name);
    std::wstring application_name;
    // The second name is read only if the first is not in the table. It replaces the registered
    // name even when it is not found there either.
    if (browser.id == 0 && read_string(root, prefix + application.capabilities, access, L"ApplicationName",
                                       application_name)) {
      browser.registered_name = application_name;
      browser.id = id_by_name(application_name);
    }
    // Containment is enough here, so a longer name that includes this text still gets the legacy
    // Edge id.
    if (browser.id == 0 && contains_ignoring_case(browser.registered_name, L"MicrosoftEdge")) {
      browser.registered_name = L"MicrosoftEdge";
      browser.id = k_id_legacy_edge;
    }
    browser.open_command = open_command(root, prefix, access, browser.prog_id);
    std::wstring executable;
    // This applies to browsers already identified by name too: a registration left behind after
    // its executable is gone is dropped.
    if (browser.open_command.empty() || !executable_of(browser.open_command, executable)) continue;
    // The last resort is the file name, so a path ending in chrome.exe gives the key "chrome" and
    // id 0x20. The match is case-sensitive.
    if (browser.id == 0) browser.id = BrowserIdByExecutableKey(files::get_file_stem(executable));
    // Keeps the promise that no listed browser has id 0.
    if (browser.id == 0) continue;
    browsers.push_back(std::move(browser));
  }
}

}  // namespace

bool EnumerateInstalledBrowsers(std::vector<InstalledBrowser>& browsers, bool service_context) {
  if (service_context) {
    enumerate_hive(HKEY_USERS, k_read, browsers);
  } else {
    try {
      const registry::key<> hive(registry::open_current_user(k_read), true);
      enumerate_hive(hive.get(), k_read, browsers);
    } catch (const std::exception&) {
      // Entries appended before the exception stay in the list; if this second pass finds them
      // again, the removal of duplicates below merges them.
      enumerate_hive(HKEY_CURRENT_USER, k_read, browsers);
    }
  }
  enumerate_hive(HKEY_LOCAL_MACHINE, k_read | KEY_WOW64_64KEY, browsers);
  if (environment::os_version::is_native_x86()) enumerate_hive(HKEY_LOCAL_MACHINE, k_read | KEY_WOW64_32KEY, browsers);
  if (browsers.empty()) return false;
  // Stability matters: entries with equal ProgIds keep their order of discovery, with the user's
  // hive ahead of the machine's.
  std::stable_sort(browsers.begin(), browsers.end(), [](const InstalledBrowser& a, const InstalledBrowser& b) {
    return platform::utf16_less{}(a.prog_id, b.prog_id);
  });
  // std::unique compares neighbours only, so it depends on the sort above, and it keeps the first
  // of each run.
  browsers.erase(std::unique(browsers.begin(), browsers.end(),
                             [](const InstalledBrowser& a, const InstalledBrowser& b) { return a.prog_id == b.prog_id; }),
                 browsers.end());
  return true;
}

std::vector<std::wstring> GetBrowserCommands(DWORD family_mask) {
  std::vector<InstalledBrowser> browsers;
  // The answer can be ignored because an empty list simply yields no commands.
  EnumerateInstalledBrowsers(browsers, systools::RunningUnderServiceAccount());
  std::vector<std::wstring> commands;
  for (const InstalledBrowser& browser : browsers) {
    // With mask 0x1C, ids 0x4 and 0x8 both pass while 0x20 does not; a mask of 0 selects nothing.
    if (browser.id & family_mask) commands.push_back(browser.open_command);
  }
  return commands;
}

}  // namespace plx::ui::browser
