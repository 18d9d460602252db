// Input follows the session's input desktop: while a peer process holds another desktop as the input desktop,
// the machine's input (SendInput's clicks and keys, and `machine click`) reaches no window of "Default", and
// `machine click` says why; once the peer ends, "Default" is the input desktop again and input arrives.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/desktops/desktops.h"
#include "platform/gui/inspection/remote_input.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/windows/window_focus.h"
#include "platform/gui/windows/window_foreground.h"
#include "platform/objects/objects.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"

namespace {

using namespace plx::testing;

constexpr wchar_t k_peer[] = L"C:\\Program Files\\Test\\desktop_peer.exe";

std::vector<UINT> input_messages(HWND w) {
  std::vector<UINT> out;
  for (const recorded_message& m : received(w)) {
    if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP || m.message == WM_KEYDOWN || m.message == WM_KEYUP)
      out.push_back(m.message);
  }
  return out;
}

class InputDesktop : public window_test {
 protected:
  void SetUp() override {
    window_test::SetUp();
    install_peer(machine().host_c("Program Files/Test/desktop_peer.exe"), "desktop_peer");
  }
  void TearDown() override {
    end_peer();
    window_test::TearDown();
  }
  // A peer that makes `desktop` and switches the session's input to it, then waits to be ended.
  void show_desktop_in_peer(const std::wstring& desktop) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"Plx.Test.InputDesktop.Ready");
    ASSERT_NE(ready, nullptr);
    std::wstring line = L"\"" + std::wstring(k_peer) + L"\" show " + desktop + L" Plx.Test.InputDesktop.Ready";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &peer_));
    HANDLE both[] = {ready, peer_.hProcess};
    const DWORD woken = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    CloseHandle(ready);
    ASSERT_EQ(woken, WAIT_OBJECT_0) << "the peer ended before it switched";
  }
  void end_peer() {
    if (!peer_.hProcess) return;
    TerminateProcess(peer_.hProcess, 0);
    WaitForSingleObject(peer_.hProcess, INFINITE);
    CloseHandle(peer_.hThread);
    CloseHandle(peer_.hProcess);
    peer_ = {};
  }
  // A click in the window's middle and a key typed while it has the focus, through SendInput.
  static void click_and_type(HWND w) {
    SetForegroundWindow(w);
    SetFocus(w);
    pump_messages();
    forget_received();
    click(POINT{60, 45}, 1000);
    INPUT keys[] = {key('A'), key('A', true)};
    SendInput(2, keys, sizeof(INPUT));
    pump_messages();
  }

  PROCESS_INFORMATION peer_{};
};

TEST_F(InputDesktop, InputReachesOnlyTheWindowsOfTheInputDesktop) {
  const HWND w = CreateWindowExW(0, recorder_class(), L"Plx.Test.OnDefault", WS_POPUP | WS_VISIBLE, 10, 20, 100, 50,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  click_and_type(w);
  EXPECT_EQ(input_messages(w), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP}))
      << "on the input desktop";

  ASSERT_NO_FATAL_FAILURE(show_desktop_in_peer(L"PeerPrompt"));
  click_and_type(w);
  EXPECT_EQ(input_messages(w), std::vector<UINT>{}) << "\"Default\" is not the input desktop";
  EXPECT_EQ(plx::platform::detail::deliver_click(w, 5, 5, plx::platform::detail::input_action::click),
            plx::platform::detail::frame_status::not_input_desktop);
  EXPECT_EQ(plx::platform::detail::deliver_keys(w, "a"), plx::platform::detail::frame_status::not_input_desktop);
  std::string out;
  EXPECT_EQ(run_machine_tool("click Plx.Test.OnDefault 5 5", &out), 1);
  EXPECT_NE(out.find("the window is not on the input desktop"), std::string::npos) << out;
  pump_messages();
  EXPECT_EQ(input_messages(w), std::vector<UINT>{});

  // The desktop goes with the peer that held it: "Default" takes the input again.
  end_peer();
  click_and_type(w);
  EXPECT_EQ(input_messages(w), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP}));
  EXPECT_EQ(plx::platform::detail::deliver_click(w, 5, 5, plx::platform::detail::input_action::click),
            plx::platform::detail::frame_status::ok);
  DestroyWindow(w);
}

}  // namespace
