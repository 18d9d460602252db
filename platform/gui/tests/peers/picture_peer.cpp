// Peer program: picture_peer <framed|round> <log path> <heard semaphore> <ready event> <stop event> — shows a
// window for the window-picture tests and logs what reaches it, one line each, releasing the semaphore per
// line. framed: a WS_OVERLAPPEDWINDOW window at (50, 40), 300 × 200, its client area white with a red
// rectangle (20, 20)-(80, 60), and a child at (100, 100) of the client area, 150 × 40, white with a blue
// rectangle (10, 10)-(30, 30) and the black text "Go" at (40, 12) in a 13-pixel font; the child logs its button
// messages and characters; the first line is the client area's offset in the window and the text's extent. round: a frameless 200 × 100 window at (60, 60), green, cut by a
// round region of radius 26, with an inspector (description "round window", query "#middle" naming
// (90, 40)-(110, 60)), logging its button messages and system keys. Signals the ready event once painted
// and pumps messages until the stop event is set. With "-" for the semaphore and both events (a person trying
// the window commands), it pumps messages until its window is destroyed.
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/gui/inspection/window_inspectors.h"
#include "platform/gui/tests/inspection/paint_support.h"
#include "platform/windows.h"
#include "tests/support/window_peer_side.h"

namespace {

HWND g_child = nullptr;

plx::testing::peer_log g_peer_log;

void log_line(const std::string& line) { g_peer_log.line(line); }

using plx::testing::fill;

constexpr wchar_t k_child_text[] = L"Go";
constexpr int k_text_x = 40, k_text_y = 12;

HFONT child_font() {
  return CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, DEFAULT_PITCH, L"Arial");
}

void log_mouse(const char* who, UINT message, LPARAM lparam) {
  const char* name = message == WM_LBUTTONDOWN ? "WM_LBUTTONDOWN"
                     : message == WM_LBUTTONUP ? "WM_LBUTTONUP"
                     : message == WM_LBUTTONDBLCLK ? "WM_LBUTTONDBLCLK"
                     : message == WM_RBUTTONDOWN ? "WM_RBUTTONDOWN"
                                                 : "WM_RBUTTONUP";
  log_line(std::string(who) + " " + name + " " + std::to_string(static_cast<short>(LOWORD(lparam))) + " " +
           std::to_string(static_cast<short>(HIWORD(lparam))));
}

bool is_button(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK ||
         message == WM_RBUTTONDOWN || message == WM_RBUTTONUP;
}

LRESULT CALLBACK top_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    fill(dc, 0, 0, client.right, client.bottom, RGB(255, 255, 255));
    fill(dc, 20, 20, 80, 60, RGB(255, 0, 0));
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_SETFOCUS && g_child) {
    SetFocus(g_child);  // as a dialog gives its focus to a control
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK child_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    fill(dc, 0, 0, 150, 40, RGB(255, 255, 255));
    fill(dc, 10, 10, 30, 30, RGB(0, 0, 255));
    const HFONT font = child_font();
    const HGDIOBJ before = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, k_text_x, k_text_y, k_child_text, 2);
    SelectObject(dc, before);
    DeleteObject(font);
    EndPaint(window, &ps);
    return 0;
  }
  if (is_button(message)) log_mouse("child", message, lparam);
  if (message == WM_CHAR) log_line("child WM_CHAR " + std::to_string(wparam));
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK round_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    fill(dc, 0, 0, 200, 100, RGB(0, 160, 0));
    EndPaint(window, &ps);
    return 0;
  }
  if (is_button(message)) log_mouse("round", message, lparam);
  if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
    log_line(std::string("round ") + (message == WM_SYSKEYDOWN ? "WM_SYSKEYDOWN " : "WM_SYSKEYUP ") +
             std::to_string(wparam));
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND make(const wchar_t* class_name, WNDPROC procedure, DWORD style, int x, int y, int w, int h, HWND parent) {
  WNDCLASSW window_class{};
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = procedure;
  window_class.lpszClassName = class_name;
  RegisterClassW(&window_class);
  return CreateWindowExW(0, class_name, L"picture peer", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) return 100;
  g_peer_log.file = CreateFileW(argv[2], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool by_hand = std::wcscmp(argv[3], L"-") == 0 && std::wcscmp(argv[4], L"-") == 0 && std::wcscmp(argv[5], L"-") == 0;
  g_peer_log.heard = by_hand ? nullptr : OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, argv[3]);
  const HANDLE ready = by_hand ? nullptr : OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[4]);
  const HANDLE stop = by_hand ? nullptr : OpenEventW(SYNCHRONIZE, FALSE, argv[5]);
  if (g_peer_log.file == INVALID_HANDLE_VALUE || (!by_hand && (!g_peer_log.heard || !ready || !stop))) return 101;
  HWND top = nullptr;
  if (std::wcscmp(argv[1], L"framed") == 0) {
    top = make(L"CPictureFramed", top_procedure, WS_OVERLAPPEDWINDOW, 50, 40, 300, 200, nullptr);
    g_child = top ? make(L"CPictureChild", child_procedure, WS_CHILD | WS_VISIBLE, 100, 100, 150, 40, top) : nullptr;
    if (!g_child) return 102;
    POINT origin{0, 0};
    RECT rect{};
    ClientToScreen(top, &origin);
    GetWindowRect(top, &rect);
    SIZE extent{};
    const HDC dc = GetDC(g_child);
    const HFONT font = child_font();
    const HGDIOBJ before = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, k_child_text, 2, &extent);
    SelectObject(dc, before);
    DeleteObject(font);
    ReleaseDC(g_child, dc);
    log_line("client " + std::to_string(origin.x - rect.left) + " " + std::to_string(origin.y - rect.top) + " text " +
             std::to_string(extent.cx) + " " + std::to_string(extent.cy));
  } else if (std::wcscmp(argv[1], L"round") == 0) {
    top = make(L"CPictureRound", round_procedure, WS_POPUP, 60, 60, 200, 100, nullptr);
    if (!top || !SetWindowRgn(top, CreateRoundRectRgn(0, 0, 200, 100, 52, 52), FALSE)) return 102;
    plx::platform::window_inspector inspector;
    inspector.describe = [] { return std::wstring(L"round window"); };
    inspector.locate = [](const std::wstring& query) -> std::optional<RECT> {
      if (query == L"#middle") return RECT{90, 40, 110, 60};
      return std::nullopt;
    };
    if (!plx::platform::set_window_inspector(top, inspector)) return 103;
  } else {
    return 100;
  }
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  if (g_child) UpdateWindow(g_child);
  if (const int r = plx::testing::pump_peer_messages(top, ready, stop); r != 0 || by_hand) return r;
  DestroyWindow(top);
  return 0;
}
