// The GUI-hang check: when the GUI thread's active window is reported hung, the watcher sends it a null
// message; if the same window has still not answered by the next round (30 seconds later), the process is
// dumped ("suspected GUI thread hang"), once per watcher thread.
//
// Threading: the watcher thread only (the answer's callback runs there too, when it takes its messages).
#pragma once

#include "guard/crashguard/watcher/checks/resource_checks.h"

namespace plx::crashguard::detail {

class GuiHangCheck {
 public:
  GuiHangCheck(WatcherContext context, DWORD gui_thread_id) : c_(context), gui_thread_id_(gui_thread_id) {}
  void Round();
  bool dumped() const { return dumped_; }

 private:
  static void Answered(HWND window, void* context);

  WatcherContext c_;
  DWORD gui_thread_id_;
  HWND probed_ = nullptr;
  bool pending_ = false;
  bool dumped_ = false;
};

}  // namespace plx::crashguard::detail
