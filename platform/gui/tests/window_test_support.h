// Helpers for the window tests: a window class whose procedure records every message it gets (and answers
// WM_NCCREATE and WM_CREATE as the test sets), and a fixture that starts each test with an empty record.
//
// Thread safety: the procedure may run on any thread; the record is guarded by one lock. Set the answers
// before the windows that read them are made.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/processes/threads/threads.h"
#include "platform/gui/window_classes.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

struct recorded_message {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  DWORD thread = 0;
  CREATESTRUCTW create{};  // WM_NCCREATE and WM_CREATE: a copy of what lParam pointed at
};

struct window_record {
  std::mutex lock;
  std::vector<recorded_message> messages;
  std::atomic<LRESULT> nccreate_answer{TRUE};
  std::atomic<LRESULT> create_answer{0};
};

inline window_record& the_record() {
  static window_record r;
  return r;
}

// WM_USER answers lParam + 1, so that a test can tell the answer came from the procedure.
inline LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  window_record& r = the_record();
  recorded_message m{window, message, wparam, lparam, GetCurrentThreadId(), {}};
  if (message == WM_NCCREATE || message == WM_CREATE) m.create = *reinterpret_cast<const CREATESTRUCTW*>(lparam);
  {
    std::lock_guard<std::mutex> g(r.lock);
    r.messages.push_back(m);
  }
  switch (message) {
    case WM_NCCREATE:
      return r.nccreate_answer.load();
    case WM_CREATE:
      return r.create_answer.load();
    case WM_USER:
      return lparam + 1;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// The class's name; registered once per process (the class table outlives the test machines).
inline LPCWSTR recorder_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = recording_procedure;
    wc.lpszClassName = L"Plx.Test.Recorder";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered ? L"Plx.Test.Recorder" : nullptr;
}

// A window of the recording class, not shown unless `style` says so.
inline HWND make_window(LONG style = WS_POPUP, RECT rect = {10, 20, 110, 70}, LPVOID parameter = nullptr) {
  return CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(style), rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, parameter);
}

// The messages `window` received (all windows' when NULL), in order.
inline std::vector<recorded_message> received(HWND window = nullptr) {
  window_record& r = the_record();
  std::lock_guard<std::mutex> g(r.lock);
  std::vector<recorded_message> out;
  for (const recorded_message& m : r.messages) {
    if (!window || m.window == window) out.push_back(m);
  }
  return out;
}

inline std::vector<UINT> message_values(HWND window) {
  std::vector<UINT> out;
  for (const recorded_message& m : received(window)) out.push_back(m.message);
  return out;
}

inline void forget_received() {
  window_record& r = the_record();
  std::lock_guard<std::mutex> g(r.lock);
  r.messages.clear();
}

// What EnumWindows lists, in its order.
inline std::vector<HWND> enumerated() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND w, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

class window_test : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    forget_received();
    the_record().nccreate_answer = TRUE;
    the_record().create_answer = 0;
  }
};

// Runs `body` on a thread of CreateThread and answers its handle.
template <typename Body>
HANDLE start_thread(Body* body) {
  return CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return (*static_cast<Body*>(p))(); }, body, 0, nullptr);
}

}  // namespace plx::testing
