// Peer program: message_box_peer <default button> <log path> <heard semaphore> <ready event> <stop event> — the
// framework's default start-up over the test pages module, then ShowFrameworkMessageBox with the text
// "Peer question<tab>Do you want to go on?", MB_YESNO | MB_ICONQUESTION and the default button code given (0
// for none), no parent. Once the box is shown it logs "shown" and signals the ready event; when the box ends
// it logs "result <code>" and exits with that code (99 when the stop event came first). With "-" for the
// semaphore and both events a person answers the box (`machine screenshot`, `machine click "Peer question"
// '#yes'`, `machine key "Peer question" {ESC}`).
#include <cwchar>
#include <string>

#include "platform/mfc/module_states.h"
#include "platform/windows.h"
#include "tests/support/window_peer_side.h"
#include "ui/app/px_app.h"
#include "ui/dialog/boxes/pxhtm_message_box.h"
#include "ui/resources_urls/resource_module.h"

namespace {

constexpr wchar_t kTitle[] = L"Peer question";
plx::testing::peer_channels g_channels;
bool g_shown = false;

// A thread timer's procedure, run by the box's modal loop: the box is shown once it is a visible window (a
// timer message comes only when no paint is pending), and the stop event ends the peer.
void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD) {
  if (g_channels.stop && WaitForSingleObject(g_channels.stop, 0) == WAIT_OBJECT_0) ExitProcess(99);
  if (g_shown) return;
  const HWND box = FindWindowW(nullptr, kTitle);
  if (!box || !IsWindowVisible(box)) return;
  g_shown = true;
  g_channels.log.line("shown");
  if (g_channels.ready) SetEvent(g_channels.ready);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) return 100;
  const UINT default_button = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10));
  if (!g_channels.open(argv[2], argv[3], argv[4], argv[5])) return 101;

  if (LoadResourceModule(DollarResourceModule(), L"C:\\Windows\\System32\\ui_test_pages.dll") != 0 ||
      LoadResourceModule(BaseResourceModule(), L"C:\\Windows\\System32\\ui_test_pages.dll") != 0)
    return 102;
  // Where the dialogs find their template, as the setup application points the framework at the engine.
  AfxSetResourceHandle(BaseResourceModule().Get());
  PxApp app(L"C:\\Windows\\System32\\HTMLayout.dll");
  if (!app.InitInstance()) return 103;

  SetTimer(nullptr, 0, 100, &Watch);
  const std::wstring text = std::wstring(kTitle) + L"\tDo you want to go on?";
  const int result =
      ShowFrameworkMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION, nullptr, default_button, false, nullptr);
  g_channels.log.line("result " + std::to_string(result));
  app.ExitInstance();
  return result;
}
