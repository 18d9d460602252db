// The session's foreground across processes: who may take it (a peer process holding it, input made, grants),
// activation that leaves another process's foreground alone, and input that never crosses processes.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/tests/window_test_support.h"
#include "platform/windows.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"

namespace {

using namespace plx::testing;

constexpr const wchar_t* k_peer_class = L"Plx.Test.ForegroundPeer";

class window_foreground_test : public window_test {
 protected:
  void SetUp() override {
    window_test::SetUp();
    install_peer(machine().host_c("Test/fg.exe"), "foreground_peer");
  }
  void TearDown() override {
    stop_peer();
    window_test::TearDown();
  }

  // A foreground_peer holding the foreground with `grant`; its window once it is ready.
  HWND start_peer(const std::wstring& grant) {
    const std::wstring n = std::to_wstring(++peers_);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (L"fg-ready-" + n).c_str());
    stop_ = CreateEventW(nullptr, TRUE, FALSE, (L"fg-stop-" + n).c_str());
    std::wstring line = L"\"C:\\Test\\fg.exe\" " + std::wstring(k_peer_class) + L" fg-ready-" + n + L" fg-stop-" + n +
                        L" " + grant;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &peer_));
    const HANDLE either[] = {ready, peer_.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, either, FALSE, INFINITE);
    CloseHandle(ready);
    if (woke != WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(peer_.hProcess, &code);
      ADD_FAILURE() << "the peer ended early with " << code;
      return nullptr;
    }
    return FindWindowW(k_peer_class, nullptr);
  }

  // Stops the peer and waits for its end; its exit code.
  DWORD stop_peer() {
    if (!peer_.hProcess) return 0;
    SetEvent(stop_);
    WaitForSingleObject(peer_.hProcess, INFINITE);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(peer_.hProcess, &code);
    CloseHandle(peer_.hThread);
    CloseHandle(peer_.hProcess);
    CloseHandle(stop_);
    peer_ = PROCESS_INFORMATION{};
    return code;
  }

 private:
  PROCESS_INFORMATION peer_{};
  HANDLE stop_ = nullptr;
  int peers_ = 0;
};

std::vector<UINT> key_messages(HWND window) {
  std::vector<UINT> out;
  for (const recorded_message& m : received(window)) {
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP) {
      out.push_back(m.message);
    }
  }
  return out;
}

TEST_F(window_foreground_test, TheRulesDecideWhoTakesTheForeground) {
  enum class input { none, alt_press, mouse_move };
  struct row {
    const char* what;
    bool we_hold_first;   // one of our windows is in front before anything else
    const wchar_t* peer;  // the peer's grant when it holds the foreground; NULL: no peer
    bool peer_ends;       // the peer ends before the call
    input made;           // our input before the call
    bool taken;
  };
  const std::wstring us = std::to_wstring(GetCurrentProcessId());
  const row rows[] = {
      {"nobody's window in front", false, nullptr, false, input::none, true},
      {"our own window in front", true, nullptr, false, input::none, true},
      {"a peer in front", false, L"-", false, input::none, false},
      {"a peer in front, then Alt pressed here", false, L"-", false, input::alt_press, true},
      {"a peer in front, then the mouse moved here", false, L"-", false, input::mouse_move, true},
      {"a peer in front that let us", false, us.c_str(), false, input::none, true},
      {"a peer in front that let everyone", false, L"any", false, input::none, true},
      {"a peer in front that let itself only", false, L"own", false, input::none, false},
      {"a peer that took it from us", true, L"-", false, input::none, false},
      {"a peer that held it and ended", false, L"-", true, input::none, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    forget_received();
    const HWND first = r.we_hold_first ? make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE) : nullptr;
    if (first) {
      ASSERT_TRUE(SetForegroundWindow(first));
    }
    const HWND peer = r.peer ? start_peer(r.peer) : nullptr;
    if (r.peer) {
      ASSERT_NE(peer, nullptr);
      ASSERT_EQ(GetForegroundWindow(), peer);
    }
    if (r.peer_ends) {
      ASSERT_EQ(stop_peer(), 0u);
      EXPECT_EQ(GetForegroundWindow(), nullptr) << "an ended process holds nothing";
    }
    if (r.made == input::alt_press) {
      keybd_event(VK_MENU, 0, 0, 0);
      keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
    } else if (r.made == input::mouse_move) {
      INPUT move = mouse_at({5, 5}, 0, 0);
      ASSERT_EQ(SendInput(1, &move, sizeof(INPUT)), 1u);
    }
    const HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const HWND active_before = GetActiveWindow();
    EXPECT_EQ(SetForegroundWindow(w) != FALSE, r.taken);
    if (r.taken) {
      EXPECT_EQ(GetForegroundWindow(), w);
      EXPECT_EQ(GetActiveWindow(), w);
    } else {
      EXPECT_EQ(GetForegroundWindow(), peer) << "nothing changes";
      EXPECT_EQ(GetActiveWindow(), active_before);
    }
    // Another process's input never reaches this process's windows, nor ours the peer's.
    pump_messages();
    EXPECT_TRUE(key_messages(w).empty());
    if (first) {
      EXPECT_TRUE(key_messages(first).empty());
    }
    EXPECT_EQ(stop_peer(), 0u);
    DestroyWindow(w);
    if (first) DestroyWindow(first);
  }
}

TEST_F(window_foreground_test, ActivatingLeavesAnotherProcesssForegroundAlone) {
  const HWND peer = start_peer(L"-");
  ASSERT_NE(peer, nullptr);
  const HWND w = make_window(WS_OVERLAPPEDWINDOW);
  // Shown, the window becomes its thread's active window, but the peer's stays in front.
  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(GetForegroundWindow(), peer);
  // Only a process that may take the foreground may hand it on.
  SetLastError(0);
  EXPECT_FALSE(AllowSetForegroundWindow(ASFW_ANY));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // Alt pressed here makes this the process of the last input: the keys themselves go nowhere, the peer's
  // window being in front, but the next call may take the foreground and then hand it on.
  forget_received();
  ASSERT_EQ(press_alt(), 2u);
  pump_messages();
  EXPECT_TRUE(key_messages(w).empty());
  ASSERT_TRUE(SetForegroundWindow(w));
  EXPECT_EQ(GetForegroundWindow(), w);
  SetLastError(0);
  EXPECT_FALSE(AllowSetForegroundWindow(0x7FFFFFF0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(AllowSetForegroundWindow(ASFW_ANY));
  // With the foreground in front here, keys reach the window again.
  ASSERT_EQ(type_text(L"k"), 2u);
  pump_messages();
  EXPECT_EQ(key_messages(w), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  DestroyWindow(w);
  EXPECT_EQ(GetForegroundWindow(), nullptr) << "a destroyed window holds nothing";
}

}  // namespace
