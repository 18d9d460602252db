// Windows across the processes of a session: finding and posting to another process's window, the end of the
// session asked of every window in shutdown-level order, shutdown block reasons and the shell log.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/machine/power/power.h"
#include "platform/processes/tests/process_test_support.h"
#include "platform/gui/tests/desktops/session_window_support.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/windows.h"

namespace {

using plx::platform::recorded_power_requests;
using plx::testing::expect_only_message;
using plx::testing::install_peer;
using plx::testing::make_plain_window;
using plx::testing::run_to_exit;

// Holders are addressed by the order they were started in: the first start_holder call is index 0
// for stop_holder_at.
class SessionWindows : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_peer(machine().host_c("Test/poster.exe"), "window_poster");
    install_peer(machine().host_c("Test/holder.exe"), "window_holder");
  }
  void TearDown() override {
    // Holders end before the base class tears the machine down. One that stop_holder_at already
    // ended passes through again without harm: its event is merely set twice, the wait returns at
    // once, and its handles are closed only here.
    for (PROCESS_INFORMATION& pi : holders_) stop_holder(pi);
    machine_test::TearDown();
  }

  // A window_holder peer, ready once this returns.
  PROCESS_INFORMATION start_holder(const std::wstring& class_name, DWORD level, bool refuse, const std::wstring& reason) {
    // Taken before the push below, so it equals the new holder's index: the first one gets
    // holder-ready-0 and holder-stop-0.
    const std::wstring n = std::to_wstring(holders_.size());
    // Both events exist before the process starts, so their names can be opened as soon as it
    // runs. They are manual-reset and stay signalled once set.
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (L"holder-ready-" + n).c_str());
    stops_.push_back(CreateEventW(nullptr, TRUE, FALSE, (L"holder-stop-" + n).c_str()));
    // The level goes out in decimal and the reason in quotes, as it may hold spaces. Class
    // CHeldWindow, level 0x280, no refusal and reason "-" give: CHeldWindow 640 0 "-"
    // holder-ready-0 holder-stop-0. The string is not const because CreateProcessW may write to
    // its command line.
    std::wstring line = L"\"C:\\Test\\holder.exe\" " + class_name + L" " + std::to_wstring(level) + L" " +
                        (refuse ? L"1" : L"0") + L" \"" + reason + L"\" holder-ready-" + n + L" holder-stop-" + n;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Waiting on the process too turns an early exit into a failure (WAIT_OBJECT_0 + 1) instead of
    // an endless wait.
    const HANDLE either[] = {ready, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, either, FALSE, INFINITE), WAIT_OBJECT_0) << "the holder ended early";
    CloseHandle(ready);
    // The fixture keeps the process and thread handles and closes them in TearDown, so callers
    // must not close the returned copy's.
    holders_.push_back(pi);
    return pi;
  }

  // Stops the n-th holder; its exit code counts the times it was asked.
  DWORD stop_holder_at(std::size_t n) {
    SetEvent(stops_[n]);
    PROCESS_INFORMATION& pi = holders_[n];
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    // Stays in place if the exit code can't be read, and is far from the small counts the tests
    // expect.
    DWORD code = 0xDEAD;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }

 private:
  // Sets all stop events, since the process information carries no index. That suits teardown
  // only; a test that still needs its other holders must use stop_holder_at.
  void stop_holder(PROCESS_INFORMATION& pi) {
    for (HANDLE stop : stops_) SetEvent(stop);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // Parallel to stops_: entry n of both belongs to the same holder, so they must grow together.
  std::vector<PROCESS_INFORMATION> holders_;
  std::vector<HANDLE> stops_;
};

TEST_F(SessionWindows, AnotherProcessPostsIntoTheOwningThreadsQueue) {
  const HWND tray = make_plain_window(L"CDoradTrayIcon", L"tray");
  ASSERT_NE(tray, nullptr);
  make_plain_window(L"COtherWindow", L"other");
  EXPECT_EQ(run_to_exit(L"\"C:\\Test\\poster.exe\" CDoradTrayIcon 0x83F2 5 0"), 0u);
  // The poster has already exited, so its message is in the queue without waiting. The check peeks
  // for the whole thread, so a post to the other window would show up too.
  expect_only_message(tray, 0x83F2, 5, 0);

  // No window of the class anywhere in the session: nothing to post to.
  EXPECT_EQ(run_to_exit(L"\"C:\\Test\\poster.exe\" CXalTrayIcon 0x83F2 5 0"), 1u);
  DestroyWindow(tray);
  EXPECT_EQ(run_to_exit(L"\"C:\\Test\\poster.exe\" CDoradTrayIcon 0x83F2 5 0"), 1u) << "a destroyed window is gone";
}

TEST_F(SessionWindows, FindsOtherProcessesWindowsByClassAndTitle) {
  start_holder(L"CHeldWindow", 0x280, false, L"-");
  // The class is spelled in lower case on purpose: class and title both match without regard to
  // case.
  const HWND held = FindWindowW(L"cheldwindow", nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(FindWindowW(L"CHeldWindow", L"HOLDER"), held);
  EXPECT_EQ(FindWindowW(L"CHeldWindow", L"another title"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  wchar_t title[16] = {};
  // Room for four characters holds three and the terminator, and the returned length leaves the
  // terminator out.
  EXPECT_EQ(GetWindowTextW(held, title, 4), 3);
  EXPECT_STREQ(title, L"hol");
  // Another process's window keeps its reason to itself.
  EXPECT_FALSE(ShutdownBlockReasonCreate(held, L"mine"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The window queries answer for another process's window from what it published, EnumWindows lists it after
// this process's own, and once its process ended it is no window any more.
TEST_F(SessionWindows, OtherProcessesWindowsAreListedAndDescribedWhileTheyLive) {
  const HWND own = make_plain_window(L"COwnWindow", L"own");
  const PROCESS_INFORMATION holder = start_holder(L"CHeldWindow", 0x280, false, L"-");
  const HWND held = FindWindowW(L"CHeldWindow", nullptr);
  ASSERT_NE(held, nullptr);
  const std::vector<HWND> listed = plx::testing::enumerated();
  const auto own_at = std::find(listed.begin(), listed.end(), own);
  const auto held_at = std::find(listed.begin(), listed.end(), held);
  // Without this, a missing window would be the end iterator and still pass the order check below.
  // A missing own window needs no such check, as end is never less than held_at.
  ASSERT_NE(held_at, listed.end());
  EXPECT_LT(own_at, held_at) << "this process's windows lie above";

  EXPECT_TRUE(IsWindow(held));
  EXPECT_FALSE(IsWindowVisible(held)) << "the holder never shows its window";
  // The holder's window as this process would have made it: a framed 100 x 100 window at the origin.
  const HWND alike = CreateWindowExW(0, L"COwnWindow", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                     nullptr, nullptr);
  ASSERT_NE(alike, nullptr);
  RECT expected{};
  ASSERT_TRUE(GetWindowRect(alike, &expected));
  DestroyWindow(alike);
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(held, &rect));
  EXPECT_TRUE(EqualRect(&rect, &expected)) << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
  // Masked, because the system may add style bits of its own, such as WS_CLIPSIBLINGS on a
  // top-level window.
  EXPECT_EQ(GetWindowLongW(held, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  wchar_t class_name[32] = {};
  EXPECT_EQ(GetClassNameW(held, class_name, 32), 11);
  EXPECT_STREQ(class_name, L"CHeldWindow");
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(held, &pid), 0u);
  EXPECT_EQ(pid, holder.dwProcessId);

  // Returns only after the process has ended, so the checks below don't race with its exit.
  stop_holder_at(0);
  EXPECT_FALSE(IsWindow(held));
  EXPECT_EQ(GetWindowRect(held, &rect), FALSE);
  DestroyWindow(own);
}

TEST_F(SessionWindows, SessionEndAsksHighestLevelFirstAndTheFirstRefusalStopsIt) {
  // The lower level starts first, so asking in order of creation would record "low blocks". Both
  // refuse, so the recorded reason tells which was asked first.
  const PROCESS_INFORMATION low = start_holder(L"CLowWindow", 0x100, true, L"low blocks");
  const PROCESS_INFORMATION high = start_holder(L"CHighWindow", 0x3FF, true, L"Updating Dorad");
  (void)low;
  (void)high;
  // The call succeeds even when a window refuses; the refusal shows only in the recorded request.
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  std::vector<plx::platform::power_request> requests = recorded_power_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].blocked);
  EXPECT_EQ(requests[0].blocked_reason, L"Updating Dorad");

  // A forced request asks no window.
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF | EWX_FORCE, 0));
  requests = recorded_power_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[1].blocked);
  EXPECT_EQ(stop_holder_at(0), 0u) << "the lower level is never asked once the higher one refused";
  EXPECT_EQ(stop_holder_at(1), 1u) << "asked by the unforced request only";
}

TEST_F(SessionWindows, AgreeingWindowsLetTheSessionEnd) {
  start_holder(L"CAgreeing", 0x280, false, L"-");
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  const std::vector<plx::platform::power_request> requests = recorded_power_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].blocked);
  // The count proves the window was really asked; an unblocked request alone would look the same
  // if it had been skipped.
  EXPECT_EQ(stop_holder_at(0), 1u);
}

// Zero refuses the end of the session. Everything else must reach DefWindowProcW, as a zero for
// WM_NCCREATE would make CreateWindowExW fail.
LRESULT CALLBACK refusing_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return message == WM_QUERYENDSESSION ? 0 : DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(SessionWindows, OwnWindowsAreAskedToo) {
  const HWND plain = make_plain_window(L"CPlainWindow", L"plain");
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_FALSE(recorded_power_requests().back().blocked) << "DefWindowProcW lets the session end";

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = refusing_procedure;
  window_class.lpszClassName = L"CRefusing";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  const HWND refusing = CreateWindowExW(0, L"CRefusing", L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                        nullptr, nullptr);
  ASSERT_NE(refusing, nullptr);
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  // The plain window still exists and agrees, so a single refusal is enough to block. This is the
  // second request, hence the last one.
  const plx::platform::power_request blocked = recorded_power_requests().back();
  EXPECT_TRUE(blocked.blocked);
  EXPECT_EQ(blocked.blocked_reason, L"") << "no reason registered";
  DestroyWindow(refusing);
}

TEST_F(SessionWindows, OwnWindowsReasonIsRegisteredQueriedAndDestroyed) {
  const HWND window = make_plain_window(L"CReasonWindow", L"r");
  ASSERT_NE(window, nullptr);
  DWORD chars = 0;
  EXPECT_FALSE(ShutdownBlockReasonQuery(window, nullptr, &chars));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  ASSERT_TRUE(ShutdownBlockReasonCreate(window, L"Installing"));
  ASSERT_TRUE(ShutdownBlockReasonQuery(window, nullptr, &chars));
  // Ten characters of "Installing" plus the terminator.
  EXPECT_EQ(chars, 11u);
  wchar_t small[4] = {};
  // The count is both input and output, so it is set to the buffer's size before each read: 4 is
  // too small for the 11 needed, 16 is enough.
  chars = 4;
  EXPECT_FALSE(ShutdownBlockReasonQuery(window, small, &chars));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  wchar_t text[16] = {};
  chars = 16;
  ASSERT_TRUE(ShutdownBlockReasonQuery(window, text, &chars));
  EXPECT_STREQ(text, L"Installing");
  ASSERT_TRUE(ShutdownBlockReasonDestroy(window));
  EXPECT_FALSE(ShutdownBlockReasonQuery(window, nullptr, &chars));
  EXPECT_FALSE(ShutdownBlockReasonDestroy(window));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}

TEST_F(SessionWindows, ShellLogRecordsAssociationChanges) {
  FILETIME before{};
  // Read before the notification, so the logged time can't be earlier. It may be equal, as the
  // clock moves in steps.
  GetSystemTimeAsFileTime(&before);
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  const std::vector<plx::platform::shell_notification> log = plx::platform::recorded_shell_notifications();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].event, SHCNE_ASSOCCHANGED);
  // Joins the two 32-bit halves into one number. The high half is widened first, because shifting
  // a 32-bit value by 32 is undefined.
  EXPECT_GE(log[0].time, (std::uint64_t{before.dwHighDateTime} << 32) | before.dwLowDateTime);
}

}  // namespace
