// The link opener: where a page's link goes.
#include "ui/app/px_app.h"

#include <exception>
#include <vector>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "base/root/queries/process_queries.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "platform/shell/shell_objects.h"
#include "system/processes/security/tokens.h"
#include "system/shell/shell_exec.h"
#include "ui/browser/browser_launch.h"
#include "ui/browser/browser_table.h"
#include "ui/browser/default_browser.h"
#include "ui/browser/installed_browsers.h"

#define OPEN_URL_SITE ::plx::log::LogSite("plx_ui", "0C5E9B27", __LINE__)

namespace {

using namespace plx::ui::browser;

// The length (in UTF-16 units, as Windows counts) from which a URL is too long for some browsers.
constexpr std::size_t k_long_url = 2001;

DWORD default_browser() {
  try {
    return DetectDefaultBrowser();
  } catch (const std::exception& e) {
    plx::log::Warning(OPEN_URL_SITE, "OpenUrl: the default browser is not known: {}", e.what());
    return 0;
  }
}

// For a long URL whose default browser cannot take it, the first other installed browser that can.
DWORD browser_for_long_url(DWORD id) {
  const bool before_windows10 = !plx::environment::os_version::is_windows10_build_or_later(0);
  if (id != k_id_internet_explorer && !(before_windows10 && id == k_id_opera)) return id;
  const auto unsuited = [&](DWORD candidate) {
    return candidate == k_id_internet_explorer || candidate == k_id_legacy_edge ||
           (before_windows10 && candidate == k_id_opera);
  };
  try {
    std::vector<InstalledBrowser> browsers;
    EnumerateInstalledBrowsers(browsers, plx::systools::RunningUnderServiceAccount());
    for (const InstalledBrowser& browser : browsers) {
      if (!unsuited(browser.id)) return browser.id;
    }
  } catch (const std::exception& e) {
    plx::log::Warning(OPEN_URL_SITE, "OpenUrl: the installed browsers are not known: {}", e.what());
  }
  return id;
}

// The shell opens the link with the desktop user's rights; only a process that runs with its user's own rights
// may ask ShellExecuteW directly.
void open_by_shell(const std::wstring& url) {
  if (plx::root::IsElevatedAdministrator()) {
    plx::systools::shell_exec().execute(url, L"", L"", L"open");
    return;
  }
  ShellExecuteW(GetActiveWindow(), L"open", url.c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace

void PxApp::OpenUrl(const std::wstring& url) {
  DWORD id = default_browser();
  if (id == 0) {
    open_by_shell(url);
    return;
  }
  if (plx::platform::utf16_length(url) >= k_long_url) id = browser_for_long_url(id);
  bool launched = false;
  try {
    const DWORD family = BrowserFamily(id);
    const std::vector<std::wstring> commands = GetBrowserCommands(family);
    launched = !commands.empty() && LaunchBrowser(family, plx::strings::to_narrow_utf8(url), "", commands);
  } catch (const std::exception& e) {
    plx::log::Warning(OPEN_URL_SITE, "OpenUrl: the browser did not start: {}", e.what());
  }
  // A browser that cannot start (no command, or an elevated process without the session user's token) leaves
  // the link to the shell rather than to nobody.
  if (!launched) open_by_shell(url);
}
