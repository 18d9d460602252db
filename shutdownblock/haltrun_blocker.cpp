// The blocker: a hidden top-level window on a thread of its own that refuses the end of the session and shows
// the reason text, for as long as the watched process runs. The watched process is opened once, before the
// window exists, and waited on through that handle: a process id reused after the engine ended never keeps the
// blocker alive.
#include "shutdownblock/haltrun_actions.h"

namespace plx::haltrun {

namespace {

using reason_create_fn = BOOL(WINAPI*)(HWND, LPCWSTR);
using reason_destroy_fn = BOOL(WINAPI*)(HWND);

constexpr wchar_t k_window_class[] = L"doradShutdownBlockReasonClass";
constexpr DWORD k_highest_level = 0x3FF;
constexpr DWORD k_ready_wait_ms = 5000;
constexpr DWORD k_stop_wait_ms = 10000;

// Process-wide: the window procedure and the window thread reach it.
struct blocker_state {
  const command* c = nullptr;
  HWND window = nullptr;
  HANDLE ready = nullptr;
  reason_create_fn create_reason = nullptr;
  reason_destroy_fn destroy_reason = nullptr;
};

blocker_state g_state;

// Absent before Windows Vista.
template <typename F>
F entry_point(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      SetWindowTextW(window, g_state.c->title);
      if (g_state.create_reason) g_state.create_reason(window, g_state.c->reason);
      return 0;
    case WM_QUERYENDSESSION:
      return 0;  // the session may not end
    case WM_DESTROY:
      if (g_state.destroy_reason) g_state.destroy_reason(window);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

DWORD WINAPI window_thread(LPVOID) {
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_procedure;
  window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(1));
  window_class.lpszClassName = k_window_class;
  if (!RegisterClassW(&window_class)) return 0;
  const HWND window = CreateWindowExW(0, k_window_class, g_state.c->title, WS_OVERLAPPEDWINDOW, 0, 0, 400, 200,
                                      nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    UnregisterClassW(k_window_class, nullptr);
    return 0;
  }
  g_state.window = window;
  SetEvent(g_state.ready);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  UnregisterClassW(k_window_class, nullptr);
  return 0;
}

}  // namespace

void run_blocker(const command& c) {
  SetProcessShutdownParameters(k_highest_level, 0);
  if (!c.process_id) return;
  const HANDLE watched = OpenProcess(SYNCHRONIZE, FALSE, c.process_id);
  if (!watched) return;

  g_state.c = &c;
  g_state.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (const HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    g_state.create_reason = entry_point<reason_create_fn>(user32, "ShutdownBlockReasonCreate");
    g_state.destroy_reason = entry_point<reason_destroy_fn>(user32, "ShutdownBlockReasonDestroy");
  }
  const HANDLE thread = g_state.ready ? CreateThread(nullptr, 0, window_thread, nullptr, 0, nullptr) : nullptr;
  if (thread) {
    // A thread that failed to make its window ends; the wait does not outlast it.
    const HANDLE started[] = {g_state.ready, thread};
    WaitForMultipleObjects(2, started, FALSE, k_ready_wait_ms);
  }

  // Until the watched process or the window thread ends.
  const HANDLE watch[] = {watched, thread};
  WaitForMultipleObjects(thread ? 2 : 1, watch, FALSE, INFINITE);

  if (g_state.window) PostMessageW(g_state.window, WM_CLOSE, 0, 0);
  if (thread) {
    if (WaitForSingleObject(thread, k_stop_wait_ms) == WAIT_TIMEOUT) TerminateThread(thread, 1);
    CloseHandle(thread);
  }
  if (g_state.ready) CloseHandle(g_state.ready);
  CloseHandle(watched);
}

}  // namespace plx::haltrun
