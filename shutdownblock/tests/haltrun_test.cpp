// The shutdown blocker program: its command-line forms, and the program itself on a machine: the tray icon
// notification of each brand, the shell refresh, and the blocker refusing the end of the session while the
// watched process runs.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/machine/power/power.h"
#include "platform/processes/tests/process_test_support.h"
#include "platform/gui/tests/desktops/session_window_support.h"
#include "platform/windows.h"
#include "shutdownblock/haltrun_command.h"

namespace {

using plx::haltrun::command;
using plx::haltrun::command_kind;
using plx::haltrun::parse_command;
using plx::testing::expect_only_message;
using plx::testing::make_plain_window;

command parsed(std::initializer_list<const wchar_t*> elements) {
  std::vector<const wchar_t*> v(elements);
  auto c = std::make_unique<command>();
  parse_command(static_cast<int>(v.size()), v.data(), *c);
  return *c;
}

TEST(HaltrunCommand, FormsAreCheckedInOrderByCountAndWord) {
  const struct {
    std::initializer_list<const wchar_t*> elements;
    command_kind kind;
  } cases[] = {
      {{L"haltrun.exe", L"notify_ui", L"5"}, command_kind::notify_ui},
      {{L"haltrun.exe", L"notify_ui", L"5", L"7", L"extra"}, command_kind::notify_ui},
      {{L"haltrun.exe", L"notify_ui"}, command_kind::none},  // too few for the notification
      {{L"haltrun.exe", L"refresh_desktop"}, command_kind::refresh_desktop},
      {{L"haltrun.exe", L"refresh_desktop", L"3", L"x"}, command_kind::refresh_desktop},
      {{L"haltrun.exe", L"NOTIFY_UI", L"5", L"0"}, command_kind::blocker},  // exact word only; four elements
      {{L"haltrun.exe", L"1234", L"Title", L"Reason"}, command_kind::blocker},
      {{L"haltrun.exe", L"1234", L"Title"}, command_kind::none},
      {{L"haltrun.exe", L"1234", L"Title", L"Reason", L"more"}, command_kind::none},
      {{L"haltrun.exe"}, command_kind::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(c.elements).kind, c.kind) << *(c.elements.begin() + (c.elements.size() > 1 ? 1 : 0));
  }
}

TEST(HaltrunCommand, NumbersAndTexts) {
  const command notify = parsed({L"haltrun.exe", L"notify_ui", L"5"});
  EXPECT_EQ(notify.wparam, 5u);
  EXPECT_EQ(notify.lparam, 0);
  EXPECT_EQ(parsed({L"haltrun.exe", L"notify_ui", L"x", L"-2"}).lparam, -2);

  EXPECT_EQ(parsed({L"haltrun.exe", L"refresh_desktop"}).delay_ms, 0u);
  EXPECT_EQ(parsed({L"haltrun.exe", L"refresh_desktop", L"3"}).delay_ms, 3000u);
  EXPECT_EQ(parsed({L"haltrun.exe", L"refresh_desktop", L"-3"}).delay_ms, 0u) << "no wait of 49 days";
  EXPECT_EQ(parsed({L"haltrun.exe", L"refresh_desktop", L"2147483647"}).delay_ms, INFINITE - 1);

  const std::wstring long_title(1500, L'T');
  const std::wstring exact(999, L'R');
  const command blocker = parsed({L"haltrun.exe", L"4711", long_title.c_str(), exact.c_str()});
  EXPECT_EQ(blocker.process_id, 4711u);
  EXPECT_EQ(std::wstring(blocker.title), std::wstring(999, L'T')) << "cut to 999 characters";
  EXPECT_EQ(std::wstring(blocker.reason), exact);
}

std::uint64_t machine_now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

class Haltrun : public plx::testing::waiting_peer_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 50;  // refresh_desktop's seconds pass quickly
    return p;
  }

  void SetUp() override {
    waiting_peer_test::SetUp();
    const std::filesystem::path folder = machine().host_c("Program Files/Dorad");
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(HALTRUN_PROGRAM, folder / "haltrun.exe");
    plx::testing::install_peer(folder / "xal" / "haltrun.exe", "haltrun_xal");
  }

  static std::wstring command_line(const std::wstring& arguments, bool xal) {
    return std::wstring(L"\"C:\\Program Files\\Dorad\\") + (xal ? L"xal\\" : L"") + L"haltrun.exe\" " + arguments;
  }

  static PROCESS_INFORMATION start(const std::wstring& arguments) {
    std::wstring line = command_line(arguments, false);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
  }

  static DWORD finish(PROCESS_INFORMATION& pi) { return plx::testing::wait_exit_code(pi); }

  static DWORD run(const std::wstring& arguments, bool xal = false) {
    return plx::testing::run_to_exit(command_line(arguments, xal));
  }

  // The blocker's window once it exists; NULL when the blocker ended without one.
  static HWND blocker_window(HANDLE blocker) {
    for (;;) {
      if (const HWND w = FindWindowW(L"doradShutdownBlockReasonClass", nullptr)) return w;
      if (WaitForSingleObject(blocker, 10) == WAIT_OBJECT_0) return nullptr;
    }
  }
};

TEST_F(Haltrun, NotifiesTheTrayIconOfItsBrand) {
  const HWND dorad = make_plain_window(L"CDoradTrayIcon");
  const HWND xal = make_plain_window(L"CXalTrayIcon");
  ASSERT_TRUE(dorad && xal);

  EXPECT_EQ(run(L"notify_ui 5"), 0u);
  expect_only_message(dorad, 0x83F2, 5, 0);
  // The sister brand's build reaches its own tray icon.
  EXPECT_EQ(run(L"notify_ui 7 9", true), 0u);
  expect_only_message(xal, 0x83F2, 7, 9);
}

TEST_F(Haltrun, NothingIsPostedWithoutATrayWindow) {
  const HWND other = make_plain_window(L"CSomethingElse");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(run(L"notify_ui 5"), 0u);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Haltrun, RefreshesTheDesktopAfterTheGivenSeconds) {
  EXPECT_EQ(run(L"refresh_desktop"), 0u);
  const std::uint64_t before = machine_now();
  EXPECT_EQ(run(L"refresh_desktop 3"), 0u);
  const std::vector<plx::platform::shell_notification> log = plx::platform::recorded_shell_notifications();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].event, SHCNE_ASSOCCHANGED);
  EXPECT_EQ(log[1].event, SHCNE_ASSOCCHANGED);
  EXPECT_GE(log[1].time - before, 30'000'000u) << "three machine seconds first";
}

TEST_F(Haltrun, BlocksTheSessionEndWhileTheWatchedProcessRuns) {
  ASSERT_TRUE(SetProcessShutdownParameters(0x100, 0));
  PROCESS_INFORMATION engine = start_waiting();
  const std::wstring reason(1200, L'R');
  PROCESS_INFORMATION blocker = start(std::to_wstring(engine.dwProcessId) + L" \"Dorad update\" " + reason);
  const HWND window = blocker_window(blocker.hProcess);
  ASSERT_NE(window, nullptr) << "the blocker ended without its window";
  wchar_t title[32] = {};
  GetWindowTextW(window, title, 32);
  EXPECT_STREQ(title, L"Dorad update");

  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  const std::vector<plx::platform::power_request> requests = plx::platform::recorded_power_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].blocked);
  EXPECT_EQ(requests[0].blocked_reason, std::wstring(999, L'R'));
  EXPECT_EQ(WaitForSingleObject(blocker.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "ended too early";

  stop(engine);
  EXPECT_EQ(finish(blocker), 0u);
  EXPECT_EQ(FindWindowW(L"doradShutdownBlockReasonClass", nullptr), nullptr);
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_FALSE(plx::platform::recorded_power_requests().back().blocked);
}

TEST_F(Haltrun, AnInvalidProcessIdEndsAtOnce) {
  for (const wchar_t* id : {L"0", L"abc", L"999999999"}) {
    PROCESS_INFORMATION blocker = start(std::wstring(id) + L" Title Reason");
    EXPECT_EQ(blocker_window(blocker.hProcess), nullptr) << id;
    EXPECT_EQ(finish(blocker), 0u) << id;
  }
}

}  // namespace
