// Test helpers for a laid-out view that takes real input: the fixture's view window shown and active, the
// middles of its elements on the screen, and running the input the test sent.
//
// Thread safety: the window and its elements belong to the test's thread, which also retrieves the input.
#pragma once

#include "platform/gui/windows/window_geometry.h"
#include "platform/htmlayout/tests/html_test_window.h"
#include "tests/support/gui_input.h"

namespace plx::testing {

class laid_out_view_test : public html_view_test {
 protected:
  // Shows and activates the window, then waits for the main document and its frames to complete.
  bool show_and_wait() {
    ShowWindow(window_, SW_SHOWNORMAL);
    SetActiveWindow(window_);
    return resources_.wait_for_complete(uid_of(root_));
  }
  POINT screen_middle(HELEMENT e) {
    const RECT box = box_of(e);
    POINT p{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    ClientToScreen(window_, &p);
    return p;
  }
  // SendInput puts the events into the thread's queue as it returns: running the queue delivers them all.
  bool wait_for_input() {
    return wait_for_gui(
        [] {
          MSG m{};
          return !PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, PM_NOREMOVE);
        },
        10000);
  }
};

}  // namespace plx::testing
