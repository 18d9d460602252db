// A modal dialog inside a sent message, as the engine asks the user interface for a page: the sender stays
// blocked while the dialog's loop runs the GUI thread's timers, posted messages and messages other threads
// send, a second dialog nests inside the first, and the sender gets the handler's answer only once Esc ended
// the outer dialog.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/gui/dialogs/message_boxes.h"
#include "platform/gui/tests/dialogs/dialog_test_support.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/windows.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"

namespace {

using namespace plx::testing;

constexpr UINT k_show_page = WM_APP + 1;  // the engine asks for a page
constexpr UINT k_third = WM_APP + 2;      // another thread asks the user interface something
constexpr UINT k_nest = WM_APP + 3;       // the page opens a second dialog
constexpr DWORD k_bound_ms = 120000;      // real time; a wait that long means the loop is stuck

// One thing that happened, in order: who (0 the bridge window, 1 and 2 the dialogs, 9 the timer), what, a value.
struct happening {
  int who;
  UINT what;
  INT_PTR value;
  bool operator==(const happening&) const = default;
};

std::ostream& operator<<(std::ostream& out, const happening& h) {
  return out << "{" << h.who << ", 0x" << std::hex << h.what << std::dec << ", " << h.value << "}";
}

struct bridge_state {
  std::mutex lock;
  std::vector<happening> happened;
  HWND dialogs[3] = {};
  HANDLE opened[3] = {};
  HANDLE timer_fired = nullptr;
  HANDLE nested_done = nullptr;
  DWORD gui_thread = 0;
  const template_bytes* page = nullptr;
};
bridge_state* g = nullptr;

void note(int who, UINT what, INT_PTR value) {
  std::lock_guard<std::mutex> guard(g->lock);
  g->happened.push_back({who, what, value});
}

bool dialog_open(int level) { return g->dialogs[level] && IsWindow(g->dialogs[level]); }

INT_PTR CALLBACK page_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  const int level = message == WM_INITDIALOG ? static_cast<int>(lparam) : dialog == g->dialogs[2] ? 2 : 1;
  switch (message) {
    case WM_INITDIALOG:
      g->dialogs[level] = dialog;
      note(level, WM_INITDIALOG, 0);
      SetEvent(g->opened[level]);
      return TRUE;
    case WM_COMMAND:
      note(level, WM_COMMAND, LOWORD(wparam));
      if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
    case k_nest: {
      const INT_PTR inner = DialogBoxIndirectParamW(nullptr, g->page->get(), dialog, page_procedure, 2);
      note(1, k_nest, inner);
      SetEvent(g->nested_done);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void CALLBACK page_timer(HWND, UINT message, UINT_PTR id, DWORD);

LRESULT CALLBACK bridge_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == k_show_page) {
    // Set before the dialog opens; the thread retrieves nothing until the dialog's loop does.
    SetTimer(nullptr, 0, 300, page_timer);
    const INT_PTR page = DialogBoxIndirectParamW(nullptr, g->page->get(), window, page_procedure, 1);
    note(0, k_show_page, page);
    return 1000 + page;
  }
  if (message == k_third) {
    note(0, k_third, dialog_open(1));
    return 4242;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void CALLBACK page_timer(HWND, UINT message, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  note(9, message, dialog_open(1) && GetCurrentThreadId() == g->gui_thread);
  SetEvent(g->timer_fired);
}

class modal_dialog_test : public window_test {};

TEST_F(modal_dialog_test, AModalDialogInsideASentMessageRunsTheThreadsMessagesUntilEsc) {
  template_fields f;
  f.style |= DS_CENTER;
  const template_bytes page(f);
  bridge_state state;
  for (HANDLE& h : state.opened) h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state.timer_fired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state.nested_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state.page = &page;
  g = &state;

  gui_thread gui;
  state.gui_thread = gui.id();
  HWND bridge = nullptr;
  ASSERT_TRUE(gui.run([&] {
    WNDCLASSW c{};
    c.lpfnWndProc = bridge_procedure;
    c.lpszClassName = L"Plx.Test.Bridge";
    RegisterClassW(&c);
    bridge = CreateWindowExW(0, c.lpszClassName, L"bridge", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
  }));
  ASSERT_NE(bridge, nullptr);

  // The engine's thread asks for the page and stays blocked in SendMessageW.
  sender engine{bridge, k_show_page};
  const HANDLE engine_thread = start_thread(&engine);
  ASSERT_EQ(WaitForSingleObject(state.opened[1], k_bound_ms), WAIT_OBJECT_0);
  SendMessageW(state.dialogs[1], WM_NULL, 0, 0);  // answered once the dialog's loop runs
  EXPECT_FALSE(IsWindowEnabled(bridge)) << "the owner is disabled";
  EXPECT_EQ(GetForegroundWindow(), state.dialogs[1]);

  // The thread timer set before fires inside the dialog's loop, on the GUI thread.
  ASSERT_EQ(WaitForSingleObject(state.timer_fired, k_bound_ms), WAIT_OBJECT_0);
  // A third thread's message is answered from inside the loop while the engine waits.
  sender third{bridge, k_third};
  const HANDLE third_thread = start_thread(&third);
  ASSERT_EQ(WaitForSingleObject(third_thread, k_bound_ms), WAIT_OBJECT_0);
  CloseHandle(third_thread);
  EXPECT_EQ(third.answer, 4242);
  EXPECT_EQ(WaitForSingleObject(engine_thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // A posted message opens a second dialog inside the first; Esc ends only the second.
  ASSERT_TRUE(PostMessageW(state.dialogs[1], k_nest, 0, 0));
  ASSERT_EQ(WaitForSingleObject(state.opened[2], k_bound_ms), WAIT_OBJECT_0);
  SendMessageW(state.dialogs[2], WM_NULL, 0, 0);
  EXPECT_FALSE(IsWindowEnabled(state.dialogs[1]));
  EXPECT_EQ(GetForegroundWindow(), state.dialogs[2]);
  INPUT esc[] = {key(VK_ESCAPE), key(VK_ESCAPE, true)};
  ASSERT_EQ(SendInput(2, esc, sizeof(INPUT)), 2u);
  ASSERT_EQ(WaitForSingleObject(state.nested_done, k_bound_ms), WAIT_OBJECT_0);
  SendMessageW(state.dialogs[1], WM_NULL, 0, 0);
  EXPECT_FALSE(IsWindow(state.dialogs[2]));
  EXPECT_TRUE(IsWindow(state.dialogs[1])) << "the first dialog stays open";
  EXPECT_TRUE(IsWindowEnabled(state.dialogs[1]));
  EXPECT_EQ(GetForegroundWindow(), state.dialogs[1]);
  EXPECT_EQ(WaitForSingleObject(engine_thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // Esc ends the first dialog; only now does the engine get the handler's answer.
  ASSERT_EQ(SendInput(2, esc, sizeof(INPUT)), 2u);
  ASSERT_EQ(WaitForSingleObject(engine_thread, k_bound_ms), WAIT_OBJECT_0);
  CloseHandle(engine_thread);
  EXPECT_EQ(engine.answer, 1000 + IDCANCEL);
  EXPECT_FALSE(IsWindow(state.dialogs[1]));
  EXPECT_TRUE(IsWindowEnabled(bridge));

  const std::vector<happening> expected{
      {1, WM_INITDIALOG, 0},    {9, WM_TIMER, 1},          {0, k_third, 1},
      {2, WM_INITDIALOG, 0},    {2, WM_COMMAND, IDCANCEL}, {1, k_nest, IDCANCEL},
      {1, WM_COMMAND, IDCANCEL}, {0, k_show_page, IDCANCEL},
  };
  {
    std::lock_guard<std::mutex> guard(state.lock);
    EXPECT_EQ(state.happened, expected);
  }
  gui.run([&] { DestroyWindow(bridge); });
  gui.stop();
  for (HANDLE h : state.opened) CloseHandle(h);
  CloseHandle(state.timer_fired);
  CloseHandle(state.nested_done);
  g = nullptr;
}

}  // namespace
