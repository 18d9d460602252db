// Keyboard input: keys typed through SendInput reach the focused window with their messages and lParam bits,
// characters come from the US layout, the two key states follow input and retrieval, and Alt's keys reach the
// default procedure's commands.
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"

namespace {

using namespace plx::testing;

struct keyed {
  UINT message;
  WPARAM wparam;
};

std::vector<keyed> key_messages(HWND w) {
  std::vector<keyed> out;
  for (const recorded_message& m : received(w)) {
    if ((m.message >= WM_KEYDOWN && m.message <= WM_SYSCHAR) || m.message == WM_SYSCOMMAND || m.message == WM_CLOSE) {
      out.push_back(keyed{m.message, m.message == WM_SYSCOMMAND ? (m.wparam & 0xFFF0) : m.wparam});
    }
  }
  return out;
}

void expect_keys(HWND w, const std::vector<keyed>& expected, const char* what) {
  const std::vector<keyed> got = key_messages(w);
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, expected[i].message) << what << " #" << i;
    EXPECT_EQ(got[i].wparam, expected[i].wparam) << what << " #" << i;
  }
}

using window_input_test = window_test;

TEST_F(window_input_test, TypedKeysReachTheFocusedChildWithTheirCharacters) {
  const HWND top = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
  const HWND child = CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(WS_CHILD | WS_VISIBLE), 0, 0, 50,
                                     20, top, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  SetFocus(child);
  ASSERT_EQ(GetForegroundWindow(), top);
  pump_messages();
  forget_received();

  INPUT typed[] = {key(VK_SHIFT), key('A'), key('A', true), key(VK_SHIFT, true),
                   key('B'),      key('B', true), key('1'), key('1', true)};
  ASSERT_EQ(SendInput(8, typed, sizeof(INPUT)), 8u);
  EXPECT_NE(GetAsyncKeyState('1') & 1, 0) << "pressed since the last query";
  EXPECT_EQ(GetAsyncKeyState('1') & 1, 0) << "told once";
  EXPECT_EQ(GetAsyncKeyState('1') & 0x8000, 0) << "released";
  pump_messages();
  expect_keys(child,
              {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, L'A'}, {WM_KEYUP, 'A'}, {WM_KEYUP, VK_SHIFT},
               {WM_KEYDOWN, 'B'}, {WM_CHAR, L'b'}, {WM_KEYUP, 'B'}, {WM_KEYDOWN, '1'}, {WM_CHAR, L'1'},
               {WM_KEYUP, '1'}},
              "Ab1");
  EXPECT_TRUE(key_messages(top).empty());

  // The lParam of the first key-down and of its release: scan code, previous state and transition.
  const std::vector<recorded_message> got = received(child);
  LPARAM down = 0;
  LPARAM up = 0;
  for (const recorded_message& m : got) {
    if (m.wparam != 'A') continue;
    if (m.message == WM_KEYDOWN) down = m.lparam;
    if (m.message == WM_KEYUP) up = m.lparam;
  }
  EXPECT_EQ(static_cast<DWORD>(down), 0x001E0001u);
  EXPECT_EQ(static_cast<DWORD>(up), 0xC01E0001u);
  DestroyWindow(top);
}

TEST_F(window_input_test, KeyStateFollowsRetrievalWhileAsyncStateFollowsInput) {
  const HWND w = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  SetFocus(w);
  pump_messages();
  keybd_event(VK_SHIFT, 0, 0, 0);
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "not retrieved yet";
  pump_messages();
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0) << "the release waits in the queue";
  pump_messages();
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  // Caps Lock toggles with each press the thread retrieves.
  keybd_event(VK_CAPITAL, 0, 0, 0);
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
  keybd_event('Q', 0, 0, 0);
  keybd_event('Q', 0, KEYEVENTF_KEYUP, 0);
  forget_received();
  pump_messages();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  bool upper = false;
  for (const recorded_message& m : received(w)) upper = upper || (m.message == WM_CHAR && m.wparam == L'Q');
  EXPECT_TRUE(upper);
  keybd_event(VK_CAPITAL, 0, 0, 0);
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
  pump_messages();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  DestroyWindow(w);
}

TEST_F(window_input_test, AltKeysBecomeSystemKeysAndCommands) {
  const HWND w = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  SetFocus(w);
  pump_messages();

  struct row {
    const char* what;
    std::vector<INPUT> keys;
    std::vector<keyed> messages;
    bool closes;
  };
  const row rows[] = {
      {"Alt alone opens the window menu",
       {key(VK_MENU), key(VK_MENU, true)},
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYUP, VK_MENU}, {WM_SYSCOMMAND, SC_KEYMENU}},
       false},
      {"Alt with a letter is a system character, no menu",
       {key(VK_MENU), key('X'), key('X', true), key(VK_MENU, true)},
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'}, {WM_SYSCHAR, L'x'}, {WM_SYSKEYUP, 'X'},
        {WM_SYSKEYUP, VK_MENU}},
       false},
      {"Alt+F4 closes",
       {key(VK_MENU), key(VK_F4), key(VK_F4, true), key(VK_MENU, true)},
       {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_F4}, {WM_SYSCOMMAND, SC_CLOSE}, {WM_CLOSE, 0}},
       true},
  };
  for (const row& c : rows) {
    forget_received();
    std::vector<INPUT> keys = c.keys;
    ASSERT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size()) << c.what;
    pump_messages();
    expect_keys(w, c.messages, c.what);
    for (const recorded_message& m : received(w)) {
      // A key pressed while Alt is held carries the Alt bit.
      if (m.message == WM_SYSKEYDOWN && m.wparam != VK_MENU) {
        EXPECT_NE(m.lparam & (1 << 29), 0) << c.what;
      }
    }
    EXPECT_EQ(IsWindow(w) == FALSE, c.closes) << c.what;
  }
  // A batch of the wrong size enters nothing.
  SetLastError(0);
  INPUT wrong = key('A');
  EXPECT_EQ(SendInput(1, &wrong, sizeof(INPUT) - 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(window_input_test, KeysForAnotherProgramsForegroundWindowAreDropped) {
  Json::Value desktop;
  desktop["windows"][0]["class"] = "Other";
  desktop["foreground"] = 0;
  plx::platform::set_desktop(desktop);
  const HWND w = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  ASSERT_NE(GetForegroundWindow(), w);
  keybd_event('K', 0, 0, 0);
  keybd_event('K', 0, KEYEVENTF_KEYUP, 0);
  pump_messages();
  EXPECT_TRUE(key_messages(w).empty());
  DestroyWindow(w);
}

}  // namespace
