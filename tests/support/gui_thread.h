// A GUI thread for tests: a thread of the machine running a message loop, on which a test creates windows and
// runs calls (run() waits for the call's end); stop() posts WM_QUIT through the loop and joins the thread.
// wait_for_gui() pumps the calling thread's messages until a condition holds or machine time runs out.
//
// Thread safety: run() and stop() may be called from any thread but the GUI thread itself.
#pragma once

#include <functional>

#include "platform/gui/messages/window_messages.h"
#include "platform/machine/time/time.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"

namespace plx::testing {

class gui_thread {
 public:
  gui_thread() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &gui_thread::loop, this, 0, &id_);
    if (thread_) WaitForSingleObject(ready_, INFINITE);
  }
  gui_thread(const gui_thread&) = delete;
  gui_thread& operator=(const gui_thread&) = delete;
  ~gui_thread() {
    stop();
    CloseHandle(ready_);
  }

  DWORD id() const { return id_; }

  // Runs `call` on the GUI thread inside its loop; false when the thread is gone.
  bool run(const std::function<void()>& call) {
    task t{call, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const bool posted = thread_ && PostThreadMessageW(id_, k_run, 0, reinterpret_cast<LPARAM>(&t));
    if (posted) WaitForSingleObject(t.done, INFINITE);
    CloseHandle(t.done);
    return posted;
  }

  // The loop's exit code (the WM_QUIT wParam), once joined.
  DWORD stop() {
    if (thread_) {
      run([] { PostQuitMessage(7); });
      WaitForSingleObject(thread_, INFINITE);
      GetExitCodeThread(thread_, &exit_code_);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return exit_code_;
  }

 private:
  static constexpr UINT k_run = WM_APP + 0x3F00;
  struct task {
    const std::function<void()>& call;
    HANDLE done;
  };

  static DWORD WINAPI loop(LPVOID self) {
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before run() may post
    SetEvent(static_cast<gui_thread*>(self)->ready_);
    BOOL got = 0;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
      if (!msg.hwnd && msg.message == k_run) {
        task* t = reinterpret_cast<task*>(msg.lParam);
        t->call();
        SetEvent(t->done);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return got == 0 ? static_cast<DWORD>(msg.wParam) : ~DWORD{0};
  }

  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
  DWORD exit_code_ = 0;
};

// Runs the calling thread's messages until none waits, translating keys as a message loop does.
inline void pump_messages() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Runs the calling thread's messages (translated, dispatched) until `condition` holds; false when it still
// does not after `machine_ms` of machine time.
inline bool wait_for_gui(const std::function<bool()>& condition, DWORD machine_ms) {
  const ULONGLONG deadline = GetTickCount64() + machine_ms;
  for (;;) {
    pump_messages();
    if (condition()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Wakes for any message, else looks again within a machine tenth of the time left.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>((deadline - now) / 10 + 1), QS_ALLINPUT);
  }
}

}  // namespace plx::testing
