// Taskbar buttons: "TaskbarButtonCreated" reaches a window with a button once, at its first showing, when the
// window of this elevated process lets it in, and no window without a button; the taskbar list's progress is
// what another process (the machine tool) reads back.
#include <string>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"
#include "platform/objects/handles.h"
#include "platform/security/security.h"
#include "platform/shell/shell_objects.h"
#include "platform/shell/taskbar_list.h"
#include "tests/support/gui_thread.h"

namespace {

using namespace plx::testing;

int announcements(HWND window) {
  const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  int n = 0;
  for (const recorded_message& m : received(window)) n += m.message == message ? 1 : 0;
  return n;
}

HWND make(LONG style, LONG ex_style = 0, HWND owner = nullptr) {
  return CreateWindowExW(static_cast<DWORD>(ex_style), recorder_class(), L"Button", static_cast<DWORD>(style), 10,
                         10, 200, 100, owner, nullptr, nullptr, nullptr);
}

class TaskbarButtons : public window_test {};

bool elevated() {
  HANDLE token = nullptr;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool got = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                   GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
  if (token) CloseHandle(token);
  return got && elevation.TokenIsElevated;
}

TEST_F(TaskbarButtons, OnlyAWindowWithAButtonIsToldOnceAtItsFirstShowing) {
  ASSERT_TRUE(elevated()) << "the test's process runs elevated";
  const HWND owner = make(WS_OVERLAPPEDWINDOW);
  ASSERT_NE(owner, nullptr);
  const struct {
    const char* what;
    LONG style, ex_style;
    bool owned;
    int let_in;    // before the window is shown: 1 the message filter allows it, 2 allows and then resets it
    int shown_by;  // 0: not shown, 1: ShowWindow, 2: SetWindowPos, 3: created visible
    int first;     // messages after that
    int later;     // after it is hidden and shown again, both ways
  } rows[] = {
      {"shown by ShowWindow", WS_OVERLAPPEDWINDOW, 0, false, 1, 1, 1, 1},
      {"shown by SetWindowPos", WS_POPUP, 0, false, 1, 2, 1, 1},
      {"hidden, then shown", WS_OVERLAPPEDWINDOW, 0, false, 1, 0, 0, 1},
      {"owned", WS_POPUP, 0, true, 1, 1, 0, 0},
      {"a tool window", WS_POPUP, WS_EX_TOOLWINDOW, false, 1, 1, 0, 0},
      {"owned, yet an application window", WS_POPUP, WS_EX_APPWINDOW, true, 1, 1, 1, 1},
      // The unelevated shell's message does not reach an elevated window that did not let it in, not even
      // once it does: the button was made at the first showing.
      {"not let in", WS_OVERLAPPEDWINDOW, 0, false, 0, 1, 0, 0},
      {"let in, then reset", WS_OVERLAPPEDWINDOW, 0, false, 2, 1, 0, 0},
      {"created visible, before it could let it in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false, 0, 3, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const HWND w = make(r.style, r.ex_style, r.owned ? owner : nullptr);
    ASSERT_NE(w, nullptr);
    const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    if (r.let_in) {
      ASSERT_TRUE(ChangeWindowMessageFilterEx(w, message, MSGFLT_ALLOW, nullptr));
    }
    if (r.let_in == 2) {
      ASSERT_TRUE(ChangeWindowMessageFilterEx(w, message, MSGFLT_RESET, nullptr));
    }
    if (r.shown_by == 1) ShowWindow(w, SW_SHOW);
    if (r.shown_by == 2) SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    pump_messages();
    EXPECT_EQ(announcements(w), r.first);
    ShowWindow(w, SW_HIDE);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(ChangeWindowMessageFilterEx(w, message, MSGFLT_ALLOW, nullptr));
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    pump_messages();
    EXPECT_EQ(announcements(w), r.later);
    DestroyWindow(w);
  }
  EXPECT_EQ(announcements(owner), 0) << "never shown";
}

// The line `machine taskbar` prints for `window` of this process, empty when it lists none.
std::string taskbar_line(HWND window) {
  std::string out;
  EXPECT_EQ(run_machine_tool("taskbar", &out), 0) << out;
  char handle[32];
  std::snprintf(handle, sizeof handle, "0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  for (std::size_t at = out.find('\n'); at != std::string::npos && at + 1 < out.size(); at = out.find('\n', at + 1)) {
    const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    if (line.rfind(std::string(handle) + " ", 0) == 0) return line;
  }
  return "";
}

TEST_F(TaskbarButtons, TheListsProgressIsReadBackByAnotherProcess) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ITaskbarList3* list = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList3, reinterpret_cast<void**>(&list)),
            S_OK);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->HrInit(), S_OK);
  const HWND w = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND tool = make(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(tool, nullptr);

  const std::string before = taskbar_line(w);
  EXPECT_NE(before.find(" 0 0/0 "), std::string::npos) << before;
  EXPECT_EQ(list->SetProgressState(w, TBPF_NORMAL), S_OK);
  EXPECT_EQ(list->SetProgressValue(w, 40, 100), S_OK);
  const std::string set = taskbar_line(w);
  EXPECT_NE(set.find(" 2 40/100 "), std::string::npos) << set;
  EXPECT_NE(set.find("Plx.Test.Recorder \"Button\""), std::string::npos) << set;

  // A state is kept as set; a value lifts only "no progress" and "indeterminate" to normal.
  EXPECT_EQ(list->SetProgressState(w, TBPF_PAUSED), S_OK);
  EXPECT_EQ(list->SetProgressValue(w, 50, 100), S_OK);
  EXPECT_NE(taskbar_line(w).find(" 8 50/100 "), std::string::npos) << taskbar_line(w);
  EXPECT_EQ(list->SetProgressState(w, TBPF_INDETERMINATE), S_OK);
  EXPECT_EQ(list->SetProgressValue(w, 60, 100), S_OK);
  EXPECT_NE(taskbar_line(w).find(" 2 60/100 "), std::string::npos) << taskbar_line(w);

  EXPECT_EQ(list->SetProgressState(w, static_cast<TBPFLAG>(3)), E_INVALIDARG) << "not one state";
  EXPECT_EQ(list->SetProgressState(tool, TBPF_NORMAL), E_INVALIDARG) << "no button";
  EXPECT_EQ(list->SetProgressValue(tool, 1, 2), E_INVALIDARG);
  EXPECT_EQ(taskbar_line(tool), "") << "a tool window has no button to list";
  EXPECT_EQ(list->SetProgressState(reinterpret_cast<HWND>(0x1234), TBPF_NORMAL), E_INVALIDARG);

  IUnknown* unknown = nullptr;
  EXPECT_EQ(list->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(list->Release(), 0u);
  DestroyWindow(tool);
  DestroyWindow(w);
  CoUninitialize();
}

}  // namespace
