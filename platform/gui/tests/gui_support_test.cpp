// The tests' GUI thread and input helpers: windows made on the GUI thread get the helpers' input there, while
// the test thread waits for the outcome by machine time; the loop ends with WM_QUIT and is joined.
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/windows/window_focus.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"

namespace {

using namespace plx::testing;

class gui_support_test : public window_test {};

std::vector<recorded_message> of(HWND w, UINT message) {
  std::vector<recorded_message> out;
  for (const recorded_message& m : received(w)) {
    if (m.message == message) out.push_back(m);
  }
  return out;
}

TEST_F(gui_support_test, input_helpers_reach_a_window_of_the_gui_thread_which_stops_with_wm_quit) {
  gui_thread gui;
  HWND w = nullptr;
  DWORD made_on = 0;
  ASSERT_TRUE(gui.run([&] {
    w = make_window(WS_POPUP | WS_VISIBLE, {100, 100, 300, 200});
    SetActiveWindow(w);
    SetFocus(w);
    made_on = GetCurrentThreadId();
  }));
  ASSERT_TRUE(w);
  EXPECT_EQ(made_on, gui.id());
  EXPECT_NE(made_on, GetCurrentThreadId());

  EXPECT_EQ(type_text(L"Ab1"), 8u);
  EXPECT_EQ(type_text(L"a-b"), 0u) << "only letters, digits and spaces";
  ASSERT_TRUE(wait_for_gui([&] { return of(w, WM_CHAR).size() == 3; }, 60000));
  std::vector<WPARAM> chars;
  for (const recorded_message& m : of(w, WM_CHAR)) {
    chars.push_back(m.wparam);
    EXPECT_EQ(m.thread, gui.id());
  }
  EXPECT_EQ(chars, (std::vector<WPARAM>{L'A', L'b', L'1'}));

  EXPECT_EQ(click_client(w, {15, 25}, 1000), 2u);
  ASSERT_TRUE(wait_for_gui([&] { return !of(w, WM_LBUTTONUP).empty(); }, 60000));
  const std::vector<recorded_message> down = of(w, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].lparam, static_cast<LPARAM>((25 << 16) | 15)) << "the client point";
  // A second click within the double-click time of the events' own times.
  EXPECT_EQ(click_client(w, {15, 25}, 1100), 2u);
  ASSERT_TRUE(wait_for_gui([&] { return of(w, WM_LBUTTONUP).size() == 2; }, 60000));
  EXPECT_EQ(of(w, WM_LBUTTONDOWN).size() + of(w, WM_LBUTTONDBLCLK).size(), 2u);

  EXPECT_EQ(press_alt(), 2u);
  ASSERT_TRUE(wait_for_gui([&] { return !of(w, WM_SYSKEYUP).empty(); }, 60000));
  EXPECT_EQ(of(w, WM_SYSKEYDOWN).at(0).wparam, static_cast<WPARAM>(VK_MENU));

  EXPECT_FALSE(wait_for_gui([] { return false; }, 100)) << "the wait ends with its machine time";
  EXPECT_EQ(gui.stop(), 7u) << "the loop ended by WM_QUIT";
  EXPECT_FALSE(gui.run([] {}));
  EXPECT_FALSE(IsWindow(w)) << "the thread's end took its window";
}

}  // namespace
