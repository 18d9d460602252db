// Test helpers for a laid-out view that takes real input: the fixture's view window shown and active, the
// boxes of its elements (view coordinates) and their middles on the screen, and clicks there through
// SendInput.
//
// Thread safety: the window and its elements belong to the test's thread, which also retrieves the input.
#pragma once

#include <string>

#include "platform/gui/gdi/gdi.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/tests/html_test_window.h"
#include "platform/htmlayout/tree/view.h"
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
  RECT border_box(HELEMENT e) {
    htmlayout::view* v = htmlayout::view::find(window_);
    const htmlayout::element* el = htmlayout::element::from_handle(e);
    if (!v || !el) return {};
    return htmlayout::render::element_box(*v, *el, HL_BORDER_BOX).value_or(RECT{});
  }
  POINT screen_middle(HELEMENT e) {
    const RECT box = border_box(e);
    POINT p{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    ClientToScreen(window_, &p);
    return p;
  }
  UINT click_at_middle(HELEMENT e, DWORD time = 1000) { return click(screen_middle(e), time); }
  // The input entered the thread's queue as it was sent: running the queue delivers all of it.
  bool wait_for_release() {
    return wait_for_gui(
        [] {
          MSG m{};
          return !PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, PM_NOREMOVE);
        },
        10000);
  }
};

}  // namespace plx::testing
