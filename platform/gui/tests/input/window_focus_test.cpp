// Activation, focus, capture and enabling: the whole message sequences each change sends (activation by
// showing and positioning among them), and what a disabled window can no longer take.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"

namespace {

using namespace plx::testing;

struct step {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// The messages of the focus family, with their parameters, in order.
std::vector<step> focus_messages() {
  std::vector<step> out;
  for (const recorded_message& m : received()) {
    switch (m.message) {
      case WM_NCACTIVATE:
      case WM_ACTIVATE:
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
      case WM_ENABLE:
      case WM_CAPTURECHANGED:
        out.push_back(step{m.window, m.message, m.wparam, m.lparam});
        break;
      default:
        break;
    }
  }
  return out;
}

void expect_steps(const std::vector<step>& expected, const char* what) {
  const std::vector<step> got = focus_messages();
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].window, expected[i].window) << what << " #" << i;
    EXPECT_EQ(got[i].message, expected[i].message) << what << " #" << i;
    EXPECT_EQ(got[i].wparam, expected[i].wparam) << what << " #" << i;
    EXPECT_EQ(got[i].lparam, expected[i].lparam) << what << " #" << i;
  }
}

LPARAM l(HWND w) { return reinterpret_cast<LPARAM>(w); }
WPARAM wp(HWND w) { return reinterpret_cast<WPARAM>(w); }

using window_focus_test = window_test;

// A visible pop-up that showing did not activate.
HWND shown_inactive(RECT rect) {
  const HWND w = make_window(WS_POPUP, rect);
  ShowWindow(w, SW_SHOWNA);
  return w;
}

TEST_F(window_focus_test, ActivationAndFocusMoveWithTheirMessagesInOrder) {
  const HWND a = shown_inactive({0, 0, 100, 100});
  const HWND b = shown_inactive({50, 50, 150, 150});
  const HWND child = CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(WS_CHILD | WS_VISIBLE), 0, 0, 10,
                                     10, a, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  ASSERT_NE(child, nullptr);

  forget_received();
  EXPECT_EQ(SetActiveWindow(a), nullptr);
  expect_steps({{a, WM_NCACTIVATE, TRUE, 0}, {a, WM_ACTIVATE, WA_ACTIVE, 0}, {a, WM_SETFOCUS, 0, 0}},
               "first activation");
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(enumerated().front(), a) << "activation lifts the window";

  forget_received();
  EXPECT_EQ(SetFocus(child), a);
  expect_steps({{a, WM_KILLFOCUS, wp(child), 0}, {child, WM_SETFOCUS, wp(a), 0}}, "focus to a child");

  forget_received();
  EXPECT_EQ(SetActiveWindow(b), a);
  expect_steps({{a, WM_NCACTIVATE, FALSE, 0},
                {a, WM_ACTIVATE, WA_INACTIVE, l(b)},
                {b, WM_NCACTIVATE, TRUE, 0},
                {b, WM_ACTIVATE, WA_ACTIVE, l(a)},
                {child, WM_KILLFOCUS, wp(b), 0},
                {b, WM_SETFOCUS, wp(child), 0}},
               "activation moves");

  // Focusing a child of an inactive window activates its window first.
  forget_received();
  EXPECT_EQ(SetFocus(child), b);
  expect_steps({{b, WM_NCACTIVATE, FALSE, 0},
                {b, WM_ACTIVATE, WA_INACTIVE, l(a)},
                {a, WM_NCACTIVATE, TRUE, 0},
                {a, WM_ACTIVATE, WA_ACTIVE, l(b)},
                {b, WM_KILLFOCUS, wp(a), 0},
                {a, WM_SETFOCUS, wp(b), 0},
                {a, WM_KILLFOCUS, wp(child), 0},
                {child, WM_SETFOCUS, wp(a), 0}},
               "focus activates");
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), child);

  forget_received();
  EXPECT_EQ(SetFocus(nullptr), child);
  expect_steps({{child, WM_KILLFOCUS, 0, 0}}, "focus removed");
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(a);
  EXPECT_EQ(GetActiveWindow(), nullptr) << "a destroyed window is active no more";
  DestroyWindow(b);
}

TEST_F(window_focus_test, ADisabledWindowLosesFocusAndCaptureAndTakesNeither) {
  const HWND w = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  const HWND other = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  ASSERT_NE(other, nullptr);
  SetFocus(w);
  EXPECT_EQ(SetCapture(w), nullptr);
  EXPECT_EQ(GetCapture(), w);

  forget_received();
  EXPECT_FALSE(EnableWindow(w, FALSE)) << "it was enabled";
  expect_steps({{w, WM_KILLFOCUS, 0, 0}, {w, WM_CAPTURECHANGED, 0, 0}, {w, WM_ENABLE, FALSE, 0}}, "disabling");
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_NE(GetWindowLongW(w, GWL_STYLE) & WS_DISABLED, 0);

  ASSERT_EQ(SetActiveWindow(other), w) << "a disabled window stays active until another is activated";
  struct row {
    const char* what;
    HWND got;
  };
  SetLastError(0);
  for (const row& c : {row{"focus", SetFocus(w)}, row{"activation", SetActiveWindow(w)}}) {
    EXPECT_EQ(c.got, nullptr) << c.what;
  }
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), other);

  forget_received();
  EXPECT_TRUE(EnableWindow(w, TRUE)) << "it was disabled";
  EXPECT_TRUE(EnableWindow(w, TRUE) == FALSE) << "no change, no message";
  expect_steps({{w, WM_ENABLE, TRUE, 0}}, "enabling");
  EXPECT_TRUE(IsWindowEnabled(w));

  forget_received();
  SetCapture(w);
  EXPECT_EQ(SetCapture(other), w);
  EXPECT_TRUE(ReleaseCapture());
  expect_steps({{w, WM_CAPTURECHANGED, 0, l(other)}, {other, WM_CAPTURECHANGED, 0, 0}}, "capture moves");
  DestroyWindow(w);
  DestroyWindow(other);
}

TEST_F(window_focus_test, AnotherThreadsWindowsAreRefused) {
  const HWND w = shown_inactive({0, 0, 100, 100});
  ASSERT_NE(w, nullptr);
  HWND focus = w;
  HWND active = w;
  HWND capture = w;
  DWORD error = 0;
  std::thread([&] {
    focus = SetFocus(w);
    active = SetActiveWindow(w);
    capture = SetCapture(w);
    error = GetLastError();
  }).join();
  EXPECT_EQ(focus, nullptr);
  EXPECT_EQ(active, nullptr);
  EXPECT_EQ(capture, nullptr);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(focus_messages().empty());
  DestroyWindow(w);
}

TEST_F(window_focus_test, ShowingAndPositioningActivateAsTheirCommandsSay) {
  enum class how { show, position };
  struct row {
    const char* what;
    how call;
    int command;  // ShowWindow's, or SetWindowPos's flags
    bool starts_active;  // the window is active (and shown) before the call, else hidden
    bool active_after;   // else `other` is
  };
  const UINT in_place = SWP_NOMOVE | SWP_NOSIZE;
  const row rows[] = {
      {"SW_SHOW", how::show, SW_SHOW, false, true},
      {"SW_SHOWNORMAL", how::show, SW_SHOWNORMAL, false, true},
      {"SW_SHOWMAXIMIZED", how::show, SW_SHOWMAXIMIZED, false, true},
      {"SW_SHOWMINIMIZED", how::show, SW_SHOWMINIMIZED, false, true},
      {"SW_RESTORE", how::show, SW_RESTORE, false, true},
      {"SW_SHOWNA", how::show, SW_SHOWNA, false, false},
      {"SW_SHOWNOACTIVATE", how::show, SW_SHOWNOACTIVATE, false, false},
      {"SW_SHOWMINNOACTIVE", how::show, SW_SHOWMINNOACTIVE, false, false},
      {"SW_HIDE of the active window", how::show, SW_HIDE, true, false},
      {"SW_MINIMIZE of the active window", how::show, SW_MINIMIZE, true, false},
      {"SWP_SHOWWINDOW", how::position, static_cast<int>(in_place | SWP_SHOWWINDOW), false, true},
      {"SWP_SHOWWINDOW | SWP_NOACTIVATE", how::position, static_cast<int>(in_place | SWP_SHOWWINDOW | SWP_NOACTIVATE),
       false, false},
      {"SWP_HIDEWINDOW of the active window", how::position, static_cast<int>(in_place | SWP_HIDEWINDOW), true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const HWND other = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    const HWND w = make_window(r.starts_active ? WS_OVERLAPPEDWINDOW | WS_VISIBLE : WS_OVERLAPPEDWINDOW);
    ASSERT_EQ(GetActiveWindow(), r.starts_active ? w : other);
    forget_received();
    if (r.call == how::show) {
      ShowWindow(w, r.command);
    } else {
      ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 0, 0, static_cast<UINT>(r.command)));
    }
    const HWND from = r.starts_active ? w : other;
    const HWND to = r.active_after ? w : other;
    EXPECT_EQ(GetActiveWindow(), to);
    std::vector<step> expected;
    if (from != to) {
      const bool to_minimised = IsIconic(to) != FALSE;
      expected = {{from, WM_NCACTIVATE, FALSE, 0}, {from, WM_ACTIVATE, WA_INACTIVE, l(to)},
                  {to, WM_NCACTIVATE, TRUE, 0}, {to, WM_ACTIVATE, WA_ACTIVE, l(from)}};
      // A minimised window activated takes no focus, and the one losing activation keeps none.
      if (to_minimised) {
        expected.push_back({from, WM_KILLFOCUS, 0, 0});
      } else {
        expected.push_back({from, WM_KILLFOCUS, wp(to), 0});
        expected.push_back({to, WM_SETFOCUS, wp(from), 0});
      }
      EXPECT_EQ(GetFocus(), to_minimised ? nullptr : to);
      EXPECT_EQ(enumerated().front(), to) << "activation lifts the window";
    }
    expect_steps(expected, r.what);
    DestroyWindow(w);
    DestroyWindow(other);
  }
}

}  // namespace
