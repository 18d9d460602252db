// The user's choice for "http" and the installed browser it names.
#include "ui/browser/default_browser.h"

#include <exception>
#include <locale>
#include <vector>

#include "base/environment/os_version.h"
#include "framework/exceptions/exceptions.h"
#include "platform/shell/shell_associations.h"
#include "system/processes/security/tokens.h"
#include "system/registry/key.h"
#include "system/registry/registry_try_get.h"
#include "ui/browser/installed_browsers.h"

namespace plx::ui::browser {

namespace {

// Finds the default browser by matching what Windows records for "http" against the list of
// installed browsers. DetectDefaultBrowser refuses service accounts, enumerates the browsers, then
// compares ProgIds from GetUserChoiceProgId, or command texts on systems before Windows 8. An
// unrecognised default and a failed registry read both end as 0.
constexpr const wchar_t* k_user_choice = L"SOFTWARE\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
// Here ProgId is a subkey as well as the name of the value read from it.
constexpr const wchar_t* k_user_choice_latest =
    L"SOFTWARE\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoiceLatest\\ProgId";

// A FILETIME's 64 bits compared as the signed high part, then the unsigned low part.
bool older(std::uint64_t a, std::uint64_t b) {
  const auto high = [](std::uint64_t t) { return static_cast<std::int32_t>(t >> 32); };
  const auto low = [](std::uint64_t t) { return static_cast<std::uint32_t>(t); };
  // The low parts decide only when the high parts are equal: 0x1FFFFFFFF is older than 0x200000000
  // because 1 is less than 2.
  return high(a) != high(b) ? high(a) < high(b) : low(a) < low(b);
}

std::wstring lower(std::wstring text) {
  const std::locale global;
  for (wchar_t& c : text) c = std::tolower(c, global);
  return text;
}

DWORD by_association_command(const std::vector<InstalledBrowser>& browsers) {
  wchar_t command[520] = {};
  DWORD chars = 520;
  if (FAILED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", command, &chars)) || !command[0]) {
    return 0;
  }
  const std::wstring wanted = lower(command);
  for (const InstalledBrowser& browser : browsers) {
    // Containment lets the association command carry extra text around the registered one. The
    // enumeration drops browsers with an empty command, which would otherwise match everything.
    if (wanted.find(lower(browser.open_command)) != std::wstring::npos) return browser.id;
  }
  return 0;
}

}  // namespace

std::wstring GetUserChoiceProgId() {
  const registry::key<> hive(registry::open_current_user(KEY_READ), true);
  const registry::key_vessel latest(registry::key_path(hive.get(), k_user_choice_latest));
  const registry::key_vessel choice(registry::key_path(hive.get(), k_user_choice));
  std::wstring prog_id;
  if (registry::TryGetStringValue(latest, prog_id, L"ProgId")) {
    try {
      // Equal times favour the latest choice, as only a strictly older one is passed over.
      if (!older(latest.query_info().last_write_filetime, choice.query_info().last_write_filetime)) return prog_id;
    } catch (const std::exception&) {
      // When the two times cannot be compared, the value already read stands.
      return prog_id;
    }
  }
  // Reached when the latest choice is missing or older; a failure here goes to the caller.
  return choice.query_string(L"ProgId");
}

DWORD DetectDefaultBrowser() {
  if (systools::RunningUnderServiceAccount()) {
    throw exceptions::error("Get default browser can not be called from service side.");
  }
  std::vector<InstalledBrowser> browsers;
  if (!EnumerateInstalledBrowsers(browsers, false)) return 0;
  if (!environment::os_version::is_windows8_or_later()) return by_association_command(browsers);
  std::wstring prog_id;
  try {
    prog_id = GetUserChoiceProgId();
  } catch (const registry::exceptions::registry_error&) {
    return 0;
  }
  for (const InstalledBrowser& browser : browsers) {
    // The comparison is exact, case included. The list holds each ProgId once, so at most one
    // entry can match.
    if (browser.prog_id == prog_id) return browser.id;
  }
  return 0;
}

}  // namespace plx::ui::browser
