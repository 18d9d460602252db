// Mouse input: clicks reach the window under the cursor (regions and disabled windows honoured) with
// activation, client and non-client messages, double clicks by the events' own times, and the caption's move
// loop and double click.
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"
#include "platform/machine/system_info.h"

namespace {

using namespace plx::testing;

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Keeps the non-client and client ranges from move to right double click, plus WM_MOUSEACTIVATE,
// which lies outside both. Hit tests, cursor and activation messages drop out, so a test can
// compare the whole sequence exactly.
std::vector<UINT> mouse_messages(HWND w) {
  std::vector<UINT> out;
  for (const recorded_message& m : received(w)) {
    if ((m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONDBLCLK) ||
        (m.message >= WM_MOUSEMOVE && m.message <= WM_RBUTTONDBLCLK) || m.message == WM_MOUSEACTIVATE) {
      out.push_back(m.message);
    }
  }
  return out;
}

LPCWSTR double_click_class() {
  // The class behind make_window lacks CS_DBLCLKS, so double clicks need a class of their own with
  // the same recording procedure. The static registers it once per process and takes an already
  // existing class as success.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = recording_procedure;
    wc.lpszClassName = L"Plx.Test.DoubleClicks";
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered ? L"Plx.Test.DoubleClicks" : nullptr;
}

using window_mouse_test = window_test;

TEST_F(window_mouse_test, AClickActivatesAndReachesTheClientWithClientCoordinates) {
  const HWND a = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  const HWND b = make_window(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
  SetActiveWindow(a);
  pump_messages();
  // Creation and activation have left messages in the record; they must go before the click, or
  // the exact comparison below would include them.
  forget_received();
  click(POINT{250, 40}, 1000);
  pump_messages();
  EXPECT_EQ(mouse_messages(b), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_MOUSEMOVE,
                                                  WM_LBUTTONUP}));
  EXPECT_EQ(GetActiveWindow(), b);
  for (const recorded_message& m : received(b)) {
    if (m.message == WM_LBUTTONDOWN) {
      // The popup has no frame, so client coordinates are the screen point less the window's
      // corner: (250 - 200, 40 - 0) = (50, 40).
      EXPECT_EQ(m.lparam, MAKELPARAM(50, 40));
      EXPECT_EQ(m.wparam, MK_LBUTTON);
    }
    if (m.message == WM_ACTIVATE) {
      EXPECT_EQ(m.wparam, WA_CLICKACTIVE);
    }
  }
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 250);
  EXPECT_EQ(cursor.y, 40);
  // `a` was the active window when the click came, so this shows that the position, not the
  // activation, chose the receiver.
  EXPECT_TRUE(mouse_messages(a).empty());
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(window_mouse_test, DoubleClicksCountTheEventsOwnTimesAndTheClassStyle) {
  const HWND plain = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  const HWND dbl = CreateWindowExW(0, double_click_class(), L"", static_cast<DWORD>(WS_POPUP | WS_VISIBLE), 200, 0,
                                   100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dbl, nullptr);
  struct row {
    const char* what;
    HWND window;
    POINT first;
    POINT second;
    DWORD gap;
    UINT second_press;
  };
  // Each row after the first changes one condition that rules the double click out: 600 ms exceeds
  // the default limit of 500, 5 pixels leave the small rectangle around the first press, and the
  // last class lacks the style.
  const row rows[] = {
      {"quick, near: double", dbl, {250, 50}, {251, 51}, 300, WM_LBUTTONDBLCLK},
      {"too late", dbl, {250, 50}, {250, 50}, 600, WM_LBUTTONDOWN},
      {"too far", dbl, {250, 50}, {255, 50}, 100, WM_LBUTTONDOWN},
      {"a class without CS_DBLCLKS", plain, {50, 50}, {50, 50}, 100, WM_LBUTTONDOWN},
  };
  DWORD time = 10000;
  for (const row& c : rows) {
    // The first row clicks at 15000 and 15300, the next starts at 20000. Without the step a row's
    // first click could pair with the last click of the row before.
    time += 5000;  // far from the row before
    click(c.first, time);
    pump_messages();
    // Drops only the test's record of the first click; the system still remembers that press, so
    // the second one can complete a double click.
    forget_received();
    click(c.second, time + c.gap);
    pump_messages();
    std::vector<UINT> presses;
    for (UINT m : mouse_messages(c.window)) {
      if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) presses.push_back(m);
    }
    EXPECT_EQ(presses, std::vector<UINT>{c.second_press}) << c.what;
  }
  DestroyWindow(plain);
  DestroyWindow(dbl);
}

TEST_F(window_mouse_test, ACaptionDraggedMovesTheWindowAndItsDoubleClickMaximises) {
  const HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
  SetActiveWindow(w);
  pump_messages();
  const POINT grip{300, 110};  // in the caption
  ASSERT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTCAPTION);
  // All four events are queued before any message is pumped. The press on the caption starts a
  // modal move loop on this same thread, which ends only at the release, so the release must
  // already be waiting.
  INPUT path[] = {mouse_at(grip, MOUSEEVENTF_LEFTDOWN, 1000), mouse_at({310, 120}, 0, 1050),
                  mouse_at({340, 150}, 0, 1100), mouse_at({350, 170}, MOUSEEVENTF_LEFTUP, 1150)};
  ASSERT_EQ(SendInput(4, path, sizeof(INPUT)), 4u);
  pump_messages();
  RECT r{};
  GetWindowRect(w, &r);
  // From press to release the cursor goes (350 - 300, 170 - 110) = (50, 60), so (100, 100) becomes
  // (150, 160) and the size stays 400 × 300.
  EXPECT_TRUE(same(r, RECT{150, 160, 550, 460})) << r.left << "," << r.top;
  EXPECT_EQ(GetCapture(), nullptr);

  // The moved window's top is 160, so this point is again 10 pixels below it, like the grip
  // before.
  const POINT caption{300, 170};
  // The pair is 200 ms apart and starts long after the drag's press at 1000, which therefore
  // cannot count as its first click. Non-client double clicks do not depend on CS_DBLCLKS, so the
  // recorder class will do.
  click(caption, 5000);
  click(caption, 5200);
  pump_messages();
  EXPECT_TRUE(IsZoomed(w));
  DestroyWindow(w);
}

TEST_F(window_mouse_test, ClicksHonourRegionsAndDisabledWindows) {
  const HWND round = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
  // The window owns the region once it is set, so the test does not delete it. The ellipse of 52
  // gives corners of radius 26: (1, 1) is about 35 from the corner's centre (26, 26) and so lies
  // outside.
  SetWindowRgn(round, CreateRoundRectRgn(0, 0, 200, 100, 52, 52), FALSE);
  const HWND off = make_window(WS_POPUP | WS_VISIBLE, {300, 0, 400, 100});
  EnableWindow(off, FALSE);
  pump_messages();
  struct row {
    const char* what;
    POINT at;
    HWND window;
    std::vector<UINT> messages;
  };
  const row rows[] = {
      {"a cut corner reaches nothing", {1, 1}, round, {}},
      {"the middle reaches the window", {100, 50}, round,
       {WM_MOUSEMOVE, WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}},
      {"a disabled window gets nothing", {350, 50}, off, {}},
  };
  DWORD time = 1000;
  for (const row& c : rows) {
    time += 5000;
    forget_received();
    // Taken anew per row, because the click in the middle may change the active window; rows that
    // expect no messages must leave it as it was.
    const HWND active = GetActiveWindow();
    click(c.at, time);
    pump_messages();
    EXPECT_EQ(mouse_messages(c.window), c.messages) << c.what;
    if (c.messages.empty()) {
      EXPECT_EQ(GetActiveWindow(), active) << c.what;
    }
  }
  EXPECT_FALSE(IsWindowEnabled(off));
  EXPECT_NE(GetActiveWindow(), off);
  DestroyWindow(round);
  DestroyWindow(off);
}

}  // namespace
