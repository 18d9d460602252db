/*
 * Drives the log-off, restart and shutdown calls against the machine fixture and checks which are
 * recorded as power requests and which are refused with what error. The tests switch the shutdown
 * privilege in the process token through one helper, make the calls, then compare return values,
 * the last error and the recorded list. A timed shutdown that is still pending is state carried
 * from call to call: it blocks another one until an abort clears it.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/machine/power/power.h"
#include "platform/security/security.h"
#include "platform/machine/system_info/system_info.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::recorded_power_requests;

// AdjustTokenPrivileges also returns TRUE when the token does not hold the privilege and tells it
// through the last error alone, hence the second check. A failed ASSERT leaves this helper, not
// the test that called it.
void set_shutdown_privilege(bool enabled) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
  tp.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(token);
}

class Power : public plx::testing::machine_test {};

TEST_F(Power, NeedShutdownPrivilegeExceptLogoff) {
  wchar_t message[] = L"Updating";
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_FALSE(InitiateSystemShutdownExW(nullptr, message, 30, FALSE, TRUE, 0));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  // InitiateShutdownW returns the error code itself, whereas its neighbours return FALSE and set
  // the last error.
  EXPECT_EQ(InitiateShutdownW(nullptr, message, 30, SHUTDOWN_RESTART, 0), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_FALSE(AbortSystemShutdownW(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  // Refused calls leave no record, so the single request counted below can only be the log-off.
  EXPECT_TRUE(recorded_power_requests().empty());

  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  const auto requests = recorded_power_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, L"logoff");
}

TEST_F(Power, RequestsAreRecordedAndPendingShutdownsBlockOthers) {
  set_shutdown_privilege(true);
  const DWORD reason = SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
  wchar_t message[] = L"Dorad restarts to finish the update";
  EXPECT_FALSE(AbortSystemShutdownW(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_SHUTDOWN_IN_PROGRESS);

  ASSERT_TRUE(InitiateSystemShutdownExW(nullptr, message, 60, TRUE, TRUE, reason));
  EXPECT_TRUE(plx::platform::shutdown_pending());
  EXPECT_EQ(GetSystemMetrics(SM_SHUTTINGDOWN), 1);
  // A pending shutdown refuses a second one from either initiating call, even one with a shorter
  // timeout.
  EXPECT_FALSE(InitiateSystemShutdownExW(nullptr, message, 10, FALSE, FALSE, reason));
  EXPECT_EQ(GetLastError(), ERROR_SHUTDOWN_IN_PROGRESS);
  EXPECT_EQ(InitiateShutdownW(nullptr, nullptr, 0, SHUTDOWN_POWEROFF, reason), ERROR_SHUTDOWN_IN_PROGRESS);
  ASSERT_TRUE(AbortSystemShutdownW(nullptr));
  EXPECT_FALSE(plx::platform::shutdown_pending());
  // Succeeds because the abort just before cleared the pending state; without that it would answer
  // ERROR_SHUTDOWN_IN_PROGRESS like the call above.
  EXPECT_EQ(InitiateShutdownW(nullptr, nullptr, 5, SHUTDOWN_RESTART | SHUTDOWN_FORCE_OTHERS, reason), ERROR_SUCCESS);
  ASSERT_TRUE(AbortSystemShutdownW(nullptr));
  ASSERT_TRUE(ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, reason));

  struct expected {
    const wchar_t* api;
    const wchar_t* kind;
    DWORD flags;
    DWORD timeout;
    const wchar_t* message;
  };
  // Successful calls in the order they were made: of the eight power calls above three are
  // refused, which leaves five rows. An abort is a request of its own and does not remove the one
  // it cancels.
  const expected rows[] = {
      {L"InitiateSystemShutdownExW", L"restart", 1, 60, message},
      {L"AbortSystemShutdownW", L"abort", 0, 0, L""},
      {L"InitiateShutdownW", L"restart", SHUTDOWN_RESTART | SHUTDOWN_FORCE_OTHERS, 5, L""},
      {L"AbortSystemShutdownW", L"abort", 0, 0, L""},
      {L"ExitWindowsEx", L"shutdown", EWX_SHUTDOWN | EWX_FORCE, 0, L""},
  };
  const auto requests = recorded_power_requests();
  // Must stop the test on a mismatch, since the loop indexes rows by the position in requests.
  ASSERT_EQ(requests.size(), std::size(rows));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].api, rows[i].api) << i;
    EXPECT_EQ(requests[i].kind, rows[i].kind) << i;
    EXPECT_EQ(requests[i].flags, rows[i].flags) << i;
    EXPECT_EQ(requests[i].timeout, rows[i].timeout) << i;
    EXPECT_EQ(requests[i].message, rows[i].message) << i;
    // AbortSystemShutdownW takes no reason, so there is none to compare.
    if (requests[i].kind != L"abort") {
      EXPECT_EQ(requests[i].reason, reason) << i;
    }
  }
}

// The local name is accepted with its leading backslashes and in lower case. The refused remote
// abort must leave the local shutdown pending, or the local abort after it would have nothing to
// cancel.
TEST_F(Power, OnlyTheLocalMachine) {
  set_shutdown_privilege(true);
  wchar_t remote[] = L"\\\\OTHER-PC";
  wchar_t local[] = L"\\\\dorad-pc";
  EXPECT_FALSE(InitiateSystemShutdownExW(remote, nullptr, 30, FALSE, TRUE, 0));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  EXPECT_TRUE(InitiateSystemShutdownExW(local, nullptr, 30, FALSE, TRUE, 0));
  EXPECT_FALSE(AbortSystemShutdownW(remote));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  EXPECT_TRUE(AbortSystemShutdownW(local));
  // A privilege disabled again is no longer enough.
  set_shutdown_privilege(false);
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
}

}  // namespace
