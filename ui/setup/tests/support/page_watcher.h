// A second engine-side thread for the tests of pages that block the engine thread: once the setup window has
// loaded a page (its page-shown event), it runs the test's body (look at the page, send the close request)
// while the test's own thread waits in the bridge for the page's answer.
//
// Thread safety: made and joined on the test's thread; the body runs on the watcher's thread.
#pragma once

#include <functional>

#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "ui/setup/tests/support/setup_window_fixture.h"

namespace plx::setup_testing {

class page_watcher {
 public:
  page_watcher(SetupWnd* window, std::function<void()> body)
      : page_shown_(window->PageShownEvent()), window_(window->WindowHandle()), body_(std::move(body)) {
    thread_ = CreateThread(nullptr, 0, &page_watcher::run, this, 0, nullptr);
  }
  page_watcher(const page_watcher&) = delete;
  page_watcher& operator=(const page_watcher&) = delete;
  ~page_watcher() { join(); }

  // Waits for the body's end; whether a page was shown (and the body ran).
  bool join() {
    if (thread_) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return saw_page_;
  }

 private:
  static DWORD WINAPI run(LPVOID self) {
    auto* w = static_cast<page_watcher*>(self);
    w->saw_page_ = WaitForSingleObject(w->page_shown_, k_gui_wait) == WAIT_OBJECT_0;
    if (w->saw_page_) w->body_();
    // Without a page the engine thread may still wait: the close request ends its wait, the test fails.
    else SendMessageW(w->window_, plx::mervik::kSetupCloseRequest, 0, 0);
    return 0;
  }

  HANDLE page_shown_;
  HWND window_;
  std::function<void()> body_;
  HANDLE thread_ = nullptr;
  bool saw_page_ = false;
};

}  // namespace plx::setup_testing
