// Peer program: html_peer page <log path> <heard semaphore> <ready event> <stop event> — shows the setup
// window's page in small (a caption, a check box row and a Next button) in the frame of a window of class
// "CHtmlPeer" that the engine's procedure serves (a popup at (40, 40), 360 × 200). Next's behaviour logs the
// presses, releases and clicks it receives, one line each ("mouse down X Y" and "mouse up X Y" in the
// element's coordinates, "click #next" for a click), releasing the semaphore per line. Signals the ready event
// once painted and pumps messages until the stop event is set; with "-" for the semaphore and both events it
// pumps messages until its window is destroyed (a person trying `machine screenshot`, `dump` and `click`).
#include <cwchar>
#include <string>

#include "platform/htmlayout.h"
#include "platform/htmlayout_sdk.h"
#include "platform/windows.h"
#include "tests/support/window_peer_side.h"

namespace {

// The window's document holds only a frame; the page comes into it through the window's callback.
constexpr char k_main[] =
    R"(<html><body style="margin: 0"><frame #main_frame src="res:page" style="width: 360px; height: 200px">)"
    R"(</frame></body></html>)";

constexpr char k_page[] = R"(<html><head><style>
html { width: 100%; height: 100%; background-color: #ffffff; }
body { margin: 0; padding: 12px; font-size: 13px; }
#caption { font-size: 16px; font-weight: bold; color: #203060; padding-bottom: 8px;
           border-bottom: 1px solid #a0a8c0; margin-bottom: 12px; }
.row { height: 20px; margin-bottom: 16px; }
widget[type=checkbox] { display: inline-block; width: 12px; height: 12px; border: 1px solid #404040;
                        background-color: #ffffff; margin-right: 6px; }
widget[type=checkbox]:checked { background-color: #3060c0; }
#dlg_bottom { padding-top: 8px; border-top: 1px solid #c0c0c0; }
#next { display: inline-block; width: 80px; height: 24px; border: 1px solid #204080;
        background-color: #4070d0; color: #ffffff; text-align: center; line-height: 24px; }
</style></head><body>
<div #caption>Install the product</div>
<div .row><widget type=checkbox #agree checked></widget><label for=agree>I accept the licence terms</label></div>
<div #dlg_bottom><button #next accesskey=N>Next</button></div>
</body></html>)";


plx::testing::peer_log g_peer_log;

void log_line(const std::string& line) { g_peer_log.line(line); }

class next_behavior : public htmlayout::event_handler {
 public:
  next_behavior() : event_handler(HANDLE_MOUSE | HANDLE_BEHAVIOR_EVENT) {}
  BOOL handle_mouse(HELEMENT, HL_MOUSE_PARAMS& p) override {
    const UINT code = p.code & ~(HL_SINKING | HL_HANDLED);
    if (!(p.code & HL_SINKING) && (code == MOUSE_DOWN || code == MOUSE_UP))
      log_line(std::string(code == MOUSE_DOWN ? "mouse down " : "mouse up ") + std::to_string(p.position.x) + " " +
               std::to_string(p.position.y));
    return FALSE;
  }
  BOOL handle_event(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS& p) override {
    if (p.code == BUTTON_CLICK) log_line("click #next");
    return FALSE;
  }
};

LRESULT CALLBACK notified(UINT, WPARAM, LPARAM lparam, LPVOID) {
  const auto* header = reinterpret_cast<const HL_NOTIFY_HEADER*>(lparam);
  if (header->code != HLN_LOAD_DATA) return 0;
  const auto* request = reinterpret_cast<const HL_LOAD_DATA*>(lparam);
  if (std::wcscmp(request->uri, L"res:page") == 0)
    HTMLayoutDataReady(header->window, request->uri, reinterpret_cast<const BYTE*>(k_page), sizeof k_page - 1);
  return 0;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  BOOL handled = FALSE;
  const LRESULT r = HTMLayoutProcND(window, message, wparam, lparam, &handled);
  return handled ? r : DefWindowProcW(window, message, wparam, lparam);
}

// The frame's #next (selectors stay inside a document).
HELEMENT find_next(HWND window) {
  HELEMENT root = nullptr;
  HELEMENT frame = nullptr;
  HELEMENT frame_root = nullptr;
  HELEMENT found = nullptr;
  auto first = [](HELEMENT e, LPVOID param) -> BOOL {
    *static_cast<HELEMENT*>(param) = e;
    return TRUE;
  };
  HTMLayoutGetRootElement(window, &root);
  HTMLayoutSelectElementsW(root, L"frame", first, &frame);
  if (!frame || HTMLayoutGetNthChild(frame, 0, &frame_root) != HL_OK || !frame_root) return nullptr;
  HTMLayoutSelectElementsW(
      frame_root, L"#next",
      [](HELEMENT e, LPVOID param) -> BOOL {
        *static_cast<HELEMENT*>(param) = e;
        return TRUE;
      },
      &found);
  return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 6 || std::wcscmp(argv[1], L"page") != 0) return 100;
  plx::testing::peer_channels channels;
  if (!channels.open(argv[2], argv[3], argv[4], argv[5])) return 101;
  g_peer_log = channels.log;
  const HANDLE ready = channels.ready, stop = channels.stop;
  const bool by_hand = !ready;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.lpszClassName = L"CHtmlPeer";
  if (!RegisterClassW(&window_class)) return 102;
  HWND window = CreateWindowExW(0, L"CHtmlPeer", L"html peer", WS_POPUP, 40, 40, 360, 200, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) return 102;
  HTMLayoutSetCallback(window, notified, nullptr);
  if (!HTMLayoutLoadHtml(window, reinterpret_cast<const BYTE*>(k_main), sizeof k_main - 1, L"res:peer")) return 103;
  next_behavior behavior;
  HELEMENT next = find_next(window);
  if (!next || HTMLayoutAttachEventHandler(next, htmlayout::event_handler::element_proc, &behavior,
                                           behavior.subscription()) != HL_OK)
    return 104;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  UpdateWindow(window);
  if (const int r = plx::testing::pump_peer_messages(window, ready, stop); r != 0 || by_hand) return r;
  HTMLayoutDetachEventHandler(next, htmlayout::event_handler::element_proc, &behavior);
  DestroyWindow(window);
  return 0;
}
