// Mouse input: clicks reach the window under the cursor (regions and disabled windows honoured) with
// activation, client and non-client messages, double clicks by the events' own times, and the caption's move
// loop and double click.
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"
#include "platform/machine/system_info/system_info.h"

namespace {

using namespace plx::testing;

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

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
  forget_received();
  click(POINT{250, 40}, 1000);
  pump_messages();
  EXPECT_EQ(mouse_messages(b), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_MOUSEMOVE,
                                                  WM_LBUTTONUP}));
  EXPECT_EQ(GetActiveWindow(), b);
  for (const recorded_message& m : received(b)) {
    if (m.message == WM_LBUTTONDOWN) {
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
  const row rows[] = {
      {"quick, near: double", dbl, {250, 50}, {251, 51}, 300, WM_LBUTTONDBLCLK},
      {"too late", dbl, {250, 50}, {250, 50}, 600, WM_LBUTTONDOWN},
      {"too far", dbl, {250, 50}, {255, 50}, 100, WM_LBUTTONDOWN},
      {"a class without CS_DBLCLKS", plain, {50, 50}, {50, 50}, 100, WM_LBUTTONDOWN},
  };
  DWORD time = 10000;
  for (const row& c : rows) {
    time += 5000;  // far from the row before
    click(c.first, time);
    pump_messages();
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
  INPUT path[] = {mouse_at(grip, MOUSEEVENTF_LEFTDOWN, 1000), mouse_at({310, 120}, 0, 1050),
                  mouse_at({340, 150}, 0, 1100), mouse_at({350, 170}, MOUSEEVENTF_LEFTUP, 1150)};
  ASSERT_EQ(SendInput(4, path, sizeof(INPUT)), 4u);
  pump_messages();
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_TRUE(same(r, RECT{150, 160, 550, 460})) << r.left << "," << r.top;
  EXPECT_EQ(GetCapture(), nullptr);

  const POINT caption{300, 170};
  click(caption, 5000);
  click(caption, 5200);
  pump_messages();
  EXPECT_TRUE(IsZoomed(w));
  DestroyWindow(w);
}

// A framed window whose tracking sizes are 300 × 200 to 450 × 350; the sizing loop's start and end set the
// events in its user data.
struct loop_events {
  HANDLE entered;
  HANDLE exited;
};

LRESULT CALLBACK bounded_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto* events = reinterpret_cast<const loop_events*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_GETMINMAXINFO) {
    auto* sizes = reinterpret_cast<MINMAXINFO*>(lparam);
    sizes->ptMinTrackSize = POINT{300, 200};
    sizes->ptMaxTrackSize = POINT{450, 350};
    return 0;
  }
  if (message == WM_ENTERSIZEMOVE && events) SetEvent(events->entered);
  if (message == WM_EXITSIZEMOVE && events) SetEvent(events->exited);
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(window_mouse_test, AFrameDraggedSizesTheWindowWithinItsTrackingSizes) {
  WNDCLASSW c{};
  c.lpfnWndProc = bounded_procedure;
  c.lpszClassName = L"Plx.Test.Bounded";
  RegisterClassW(&c);
  struct row {
    const char* what;
    POINT grip;  // on the frame of (100, 100, 500, 400)
    LRESULT hit;
    POINT by;
    RECT after;
  };
  const row rows[] = {
      {"right edge out", {497, 250}, HTRIGHT, {40, 30}, {100, 100, 540, 400}},
      {"right edge past the largest width", {497, 250}, HTRIGHT, {200, 0}, {100, 100, 550, 400}},
      {"left edge in past the smallest width", {102, 250}, HTLEFT, {150, 0}, {200, 100, 500, 400}},
      {"bottom edge up", {300, 397}, HTBOTTOM, {10, -40}, {100, 100, 500, 360}},
      {"bottom edge past the largest height", {300, 397}, HTBOTTOM, {0, 100}, {100, 100, 500, 450}},
      {"top edge down past the smallest height", {300, 102}, HTTOP, {0, 150}, {100, 200, 500, 400}},
      {"top-left corner out", {102, 102}, HTTOPLEFT, {-30, -20}, {70, 80, 500, 400}},
      {"bottom-right corner in", {497, 397}, HTBOTTOMRIGHT, {-60, -70}, {100, 100, 440, 330}},
  };
  // The window lives on a GUI thread, whose sizing loop runs while this thread moves the mouse.
  gui_thread gui;
  loop_events events{CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  DWORD time = 1000;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    HWND w = nullptr;
    gui.run([&] {
      w = CreateWindowExW(0, c.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                          nullptr, nullptr, nullptr);
      SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&events));
    });
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(r.grip.x, r.grip.y)), r.hit);
    INPUT press = mouse_at(r.grip, MOUSEEVENTF_LEFTDOWN, time);
    ASSERT_EQ(SendInput(1, &press, sizeof(INPUT)), 1u);
    ASSERT_EQ(WaitForSingleObject(events.entered, 120000), WAIT_OBJECT_0) << "the sizing loop began";
    const POINT half{r.grip.x + r.by.x / 2, r.grip.y + r.by.y / 2};
    const POINT end{r.grip.x + r.by.x, r.grip.y + r.by.y};
    INPUT path[] = {mouse_at(half, 0, time + 50), mouse_at(end, MOUSEEVENTF_LEFTUP, time + 100)};
    time += 1000;  // no press makes a double click with the one before
    ASSERT_EQ(SendInput(2, path, sizeof(INPUT)), 2u);
    ASSERT_EQ(WaitForSingleObject(events.exited, 120000), WAIT_OBJECT_0) << "the sizing loop ended";
    RECT got{};
    GetWindowRect(w, &got);
    EXPECT_TRUE(same(got, r.after)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    gui.run([&] {
      EXPECT_EQ(GetCapture(), nullptr);
      DestroyWindow(w);
    });
  }
  gui.stop();
  CloseHandle(events.entered);
  CloseHandle(events.exited);
}

TEST_F(window_mouse_test, ClicksHonourRegionsAndDisabledWindows) {
  const HWND round = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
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
