// Peer program: ui_core_peer <language> <log path> <heard semaphore> <ready event> <stop event> — the
// framework's default start-up, then the test page "IDR_HTM_TEST" of the test pages module in a window of
// the framework classes that embeds the window core (title "ui core peer", 400 × 260 at (40, 40)), in the
// UI language given (1033, 1031, 1037...). It logs "attach <error>" and the root's "dir", "lang", "dpi" and
// "dpi_step" as "root dir=... lang=... dpi=... dpi_step=...", the body's as "body dpi=... dpi_step=...", and
// then every command the window receives as "command <text>", releasing the semaphore per line. Signals the
// ready event once painted and pumps messages until the stop event is set; with "-" for the semaphore and
// both events it pumps messages until its window is destroyed (a person trying `machine screenshot` and
// `machine click "ui core peer" '#ok'`).
#include <cwchar>
#include <string>

#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "tests/support/window_peer_side.h"
#include "ui/app/px_app.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/tests/support/core_window.h"

namespace {

plx::testing::peer_log g_peer_log;

void log_line(const std::wstring& line) { g_peer_log.line(plx::strings::to_narrow_utf8(line)); }

class peer_window : public plx::ui_testing::core_window {
 public:
  bool OnCommand(PxHtm_Command& command) override {
    log_line(L"command " + command.text);
    return true;
  }
};

std::wstring attribute(HELEMENT e, const char* name) {
  LPCWSTR value = nullptr;
  HTMLayoutGetAttributeByName(e, name, &value);
  return value ? value : L"<none>";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) return 100;
  const WORD language = static_cast<WORD>(std::wcstoul(argv[1], nullptr, 10));
  plx::testing::peer_channels channels;
  if (!channels.open(argv[2], argv[3], argv[4], argv[5])) return 101;
  g_peer_log = channels.log;
  const HANDLE ready = channels.ready, stop = channels.stop;

  // As the setup application starts: the fixed UI language, the engine library's resources, the default
  // start-up (the engine bound, the framework's behaviours, the master style sheet, the data loader).
  UiLanguageId = language;
  SetupHostedFlag = true;
  SetThreadUILanguage(language);
  if (LoadResourceModule(DollarResourceModule(), L"C:\\Windows\\System32\\ui_test_pages.dll") != 0 ||
      LoadResourceModule(BaseResourceModule(), L"C:\\Windows\\System32\\ui_test_pages.dll") != 0)
    return 102;
  PxApp app(L"C:\\Windows\\System32\\HTMLayout.dll");
  if (!app.InitInstance()) return 103;

  peer_window window;
  if (!window.Create(40, 40, 400, 260, L"ui core peer")) return 104;
  log_line(L"attach " + std::to_wstring(window.Attach(L"IDR_HTM_TEST", nullptr, false, nullptr)));
  HELEMENT root = window.GetElementById(L"0");
  HELEMENT body = nullptr;
  if (root) HTMLayoutGetNthChild(root, 1, &body);
  log_line(L"root dir=" + attribute(root, "dir") + L" lang=" + attribute(root, "lang") + L" dpi=" +
           attribute(root, "dpi") + L" dpi_step=" + attribute(root, "dpi_step"));
  log_line(L"body dpi=" + attribute(body, "dpi") + L" dpi_step=" + attribute(body, "dpi_step"));
  window.SetForegroundWindow();
  window.UpdateWindow();
  const int r = plx::testing::pump_peer_messages(window.GetSafeHwnd(), ready, stop);
  if (window.GetSafeHwnd()) window.DestroyWindow();
  app.ExitInstance();
  return r;
}
