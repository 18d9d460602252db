// Minimised, maximised and restored windows: where they lie, what WM_SIZE says, and the placement that keeps
// the normal rectangle meanwhile, on a 1366 × 768 screen with the default 40-pixel taskbar at the bottom.
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"

namespace {

using namespace plx::testing;

// Compares the four edges by value.
bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

RECT rect_of(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// The last WM_SIZE the window got.
recorded_message last_size(HWND w) {
  // Stays zeroed if no WM_SIZE came, and a zero wparam reads as SIZE_RESTORED. After a restore it
  // is therefore the size in lparam that shows a message arrived.
  recorded_message out{};
  for (const recorded_message& m : received(w)) {
    if (m.message == WM_SIZE) out = m;
  }
  return out;
}

// Answers WM_GETMINMAXINFO by itself and leaves the rest to recording_procedure, so that one
// message is missing from the record.
LRESULT CALLBACK smaller_maximum(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETMINMAXINFO) {
    auto* sizes = reinterpret_cast<MINMAXINFO*>(lparam);
    sizes->ptMaxSize = POINT{500, 400};
    sizes->ptMaxPosition = POINT{10, 20};
    return 0;
  }
  return recording_procedure(window, message, wparam, lparam);
}

class window_placement_test : public window_test {
 protected:
  // The screen size behind the expected rectangles: with 40 pixels of taskbar at the bottom, the
  // work area is (0, 0, 1366, 728).
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["display"]["width"] = 1366;
    p.document["display"]["height"] = 768;
    return p;
  }
};

// 500 by 300 pixels, and clear of every screen edge, so it can't be mistaken for a maximised
// rectangle.
const RECT k_normal{100, 100, 600, 400};

TEST_F(window_placement_test, AFramedWindowMaximisesOverTheWorkAreaGrownByItsFrameAndRestores) {
  const HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, k_normal);
  ASSERT_NE(w, nullptr);
  forget_received();
  EXPECT_TRUE(ShowWindow(w, SW_SHOWMAXIMIZED));
  // The work area pushed out by the 8-pixel frame on each side: 0 - 8 = -8, 1366 + 8 = 1374, 728 +
  // 8 = 736. The frame falls outside the work area and the client fills its width.
  EXPECT_TRUE(same(rect_of(w), RECT{-8, -8, 1374, 736}));
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_FALSE(IsIconic(w));
  EXPECT_NE(GetWindowLongW(w, GWL_STYLE) & WS_MAXIMIZE, 0);
  // WM_GETMINMAXINFO comes first because its answer decides the rectangle that the position
  // messages then carry.
  EXPECT_EQ(message_values(w), (std::vector<UINT>{WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_NCCALCSIZE,
                                                  WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(last_size(w).wparam, SIZE_MAXIMIZED);
  // The window is 728 + 16 = 744 high. Taking off two frame widths and the caption leaves 744 - 16
  // - 23 = 705 for the client.
  EXPECT_EQ(last_size(w).lparam, MAKELPARAM(1366, 744 - 2 * k_frame_width - k_caption_height));

  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  ASSERT_TRUE(GetWindowPlacement(w, &p));
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_TRUE(same(p.rcNormalPosition, k_normal));

  forget_received();
  EXPECT_TRUE(ShowWindow(w, SW_RESTORE));
  EXPECT_TRUE(same(rect_of(w), k_normal));
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_EQ(last_size(w).wparam, SIZE_RESTORED);
  EXPECT_EQ(last_size(w).lparam, MAKELPARAM(500 - 2 * k_frame_width, 300 - 2 * k_frame_width - k_caption_height));
  DestroyWindow(w);
}

TEST_F(window_placement_test, TheNormalRectangleIsKeptWhileMinimised) {
  const HWND w = make_window(WS_OVERLAPPEDWINDOW, k_normal);
  forget_received();
  EXPECT_FALSE(ShowWindow(w, SW_MINIMIZE)) << "it was hidden";
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(IsIconic(w));
  // A minimised window keeps its visible style but is parked far off the screen, with an empty
  // client area.
  EXPECT_EQ(rect_of(w).left, -32000);
  EXPECT_EQ(last_size(w).wparam, SIZE_MINIMIZED);
  EXPECT_EQ(last_size(w).lparam, 0);

  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  ASSERT_TRUE(GetWindowPlacement(w, &p));
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(p.flags, 0u);
  EXPECT_TRUE(same(p.rcNormalPosition, k_normal));

  // A new normal rectangle while minimised waits for the restore.
  p.rcNormalPosition = RECT{50, 60, 250, 260};
  // showCmd still holds SW_SHOWMINIMIZED from the query above, so the call stores the new
  // rectangle and leaves the window minimised.
  ASSERT_TRUE(SetWindowPlacement(w, &p));
  EXPECT_TRUE(IsIconic(w));
  EXPECT_EQ(rect_of(w).left, -32000);
  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(same(rect_of(w), RECT{50, 60, 250, 260}));

  p.length = 0;
  SetLastError(0);
  // The length field must give the size of the structure; with 0 the call is refused.
  EXPECT_FALSE(SetWindowPlacement(w, &p));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DestroyWindow(w);
}

TEST_F(window_placement_test, AWindowMinimisedFromMaximisedRestoresToMaximised) {
  const HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, k_normal);
  ShowWindow(w, SW_MAXIMIZE);
  ShowWindow(w, SW_SHOWMINNOACTIVE);
  EXPECT_TRUE(IsIconic(w));
  // Minimised and maximised exclude each other. That the window was maximised survives as the
  // placement flag checked below.
  EXPECT_FALSE(IsZoomed(w));
  WINDOWPLACEMENT p{};
  ASSERT_TRUE(GetWindowPlacement(w, &p));
  EXPECT_EQ(p.flags, WPF_RESTORETOMAXIMIZED);
  EXPECT_TRUE(same(p.rcNormalPosition, k_normal));
  // Two restores are needed: the first uses up the flag and returns to maximised, the second goes
  // back to the normal rectangle.
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_TRUE(same(rect_of(w), RECT{-8, -8, 1374, 736}));
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(same(rect_of(w), k_normal));
  DestroyWindow(w);
}

TEST_F(window_placement_test, TheProceduresMinMaxInfoDecidesTheMaximisedRectangle) {
  const HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, k_normal);
  // Put in place before maximising, which is when WM_GETMINMAXINFO is sent. Its position (10, 20)
  // and size 500 by 400 give the rectangle (10, 20, 510, 420).
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(smaller_maximum));
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(same(rect_of(w), RECT{10, 20, 510, 420}));
  DestroyWindow(w);
}

// The frame decides how far a maximised window reaches past the work area; a taskbar at the top moves the
// work area and with it the workspace coordinates of the placement.
TEST_F(window_placement_test, TheWorkAreaAndTheFrameDecideTheMaximisedRectangle) {
  struct row {
    const char* what;
    const char* edge;
    LONG style;
    RECT maximized;
    RECT placement;  // the normal rectangle in workspace coordinates
  };
  // Workspace coordinates count from the work area's corner. A taskbar at the top moves that
  // corner to (0, 40), so the normal top of 100 becomes 60; at the left it is x that loses 40. At
  // the bottom or right the corner stays at (0, 0). In the third row the work area starts at x =
  // 40 and the border is one pixel, hence 39.
  const row rows[] = {
      {"bottom, thick frame", "bottom", WS_OVERLAPPEDWINDOW, {-8, -8, 1374, 736}, k_normal},
      {"top, thick frame", "top", WS_OVERLAPPEDWINDOW, {-8, 32, 1374, 776}, {100, 60, 600, 360}},
      {"left, thin border", "left", WS_POPUP | WS_BORDER, {39, -1, 1367, 769}, {60, 100, 560, 400}},
      {"right, no frame", "right", WS_POPUP, {0, 0, 1326, 768}, k_normal},
  };
  for (const row& c : rows) {
    Json::Value desktop;
    desktop["taskbar"]["edge"] = c.edge;
    // Set before the window is made and maximised, so the new work area is the one it is measured
    // against.
    plx::platform::set_desktop(desktop);
    const HWND w = make_window(c.style | WS_VISIBLE, k_normal);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(same(rect_of(w), c.maximized)) << c.what;
    WINDOWPLACEMENT p{};
    ASSERT_TRUE(GetWindowPlacement(w, &p));
    EXPECT_TRUE(same(p.rcNormalPosition, c.placement)) << c.what;
    DestroyWindow(w);
  }
}

}  // namespace
