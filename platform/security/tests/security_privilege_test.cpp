/*
 * Checks how privileges are named, held, enabled, disabled and removed in the process token. Most
 * tests build a request from a privilege name, apply it with AdjustTokenPrivileges, and confirm
 * the effect separately through token_privilege_enabled or GetTokenInformation. The recurring rule
 * is that the call can return TRUE without having assigned everything, so the last error is part
 * of its result. State belongs to the token and not to the handle, which is why one test adjusts
 * through one handle and reads through another.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/security/security.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::token_privilege_enabled;

// The null system name means the local machine. An unknown name records a failure and yields a
// zero LUID, so the calling test continues but is marked as failed.
LUID luid_of(const wchar_t* name) {
  LUID luid{};
  EXPECT_TRUE(LookupPrivilegeValueW(nullptr, name, &luid)) << name;
  return luid;
}

// One-privilege request, the shape almost every caller uses.
TOKEN_PRIVILEGES request(const wchar_t* name, DWORD attributes) {
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Luid = luid_of(name);
  tp.Privileges[0].Attributes = attributes;
  return tp;
}

// Gives each test a handle to the process token of an administrator or whatever the default
// profile describes, opened with the rights both to adjust privileges and to read their previous
// state.
class Privileges : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    // The base set-up comes first so that the token is opened on the prepared machine; TearDown
    // closes the handle before the base clean-up, in reverse order.
    machine_test::SetUp();
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_));
  }
  void TearDown() override {
    CloseHandle(token_);
    machine_test::TearDown();
  }
  HANDLE token_ = nullptr;
};

TEST_F(Privileges, NamesAndValues) {
  struct row {
    const wchar_t* name;
    DWORD value;
  };
  // The low part of a privilege's LUID is a fixed number on Windows, and the high part is 0. Later
  // tests compare with these numbers directly, for example 19 for shutdown.
  const row rows[] = {
      {SE_CREATE_TOKEN_NAME, 2}, {SE_SECURITY_NAME, 8},    {SE_TAKE_OWNERSHIP_NAME, 9}, {SE_LOAD_DRIVER_NAME, 10},
      {SE_SYSTEMTIME_NAME, 12},  {SE_BACKUP_NAME, 17},     {SE_RESTORE_NAME, 18},       {SE_SHUTDOWN_NAME, 19},
      {SE_DEBUG_NAME, 20},       {SE_CHANGE_NOTIFY_NAME, 23}, {SE_IMPERSONATE_NAME, 29}, {SE_CREATE_GLOBAL_NAME, 30},
      {SE_TIME_ZONE_NAME, 34},   {SE_DELEGATE_SESSION_USER_IMPERSONATE_NAME, 36},
  };
  for (const auto& r : rows) {
    LUID luid = luid_of(r.name);
    EXPECT_EQ(luid.LowPart, r.value) << r.name;
    EXPECT_EQ(luid.HighPart, 0);
    wchar_t name[64];
    DWORD chars = 64;
    ASSERT_TRUE(LookupPrivilegeNameW(nullptr, &luid, name, &chars));
    EXPECT_STREQ(name, r.name);
    // On success the count leaves out the terminator, but on a short buffer it includes it.
    // SeDebugPrivilege gives 16 here and 17 in the failing call below.
    EXPECT_EQ(chars, std::wcslen(r.name));
    // chars is both input and output, so it has to be set again before each call.
    chars = 3;
    EXPECT_FALSE(LookupPrivilegeNameW(nullptr, &luid, name, &chars));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(chars, std::wcslen(r.name) + 1);
  }
  LUID luid{};
  // Names are matched without regard to case.
  EXPECT_TRUE(LookupPrivilegeValueW(nullptr, L"sedebugprivilege", &luid));
  EXPECT_EQ(luid.LowPart, 20u);
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, L"SeMadeUpPrivilege", &luid));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
  // No privilege has the value 99, so the lookup by value fails with the same error as the lookup
  // by name.
  luid = LUID{99, 0};
  wchar_t name[64];
  DWORD chars = 64;
  EXPECT_FALSE(LookupPrivilegeNameW(nullptr, &luid, name, &chars));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
}

TEST_F(Privileges, EnablingHeldPrivilegeReportsPreviousState) {
  // The privilege is in the token but disabled at first; without this the previous attributes of 0
  // checked below would prove nothing.
  EXPECT_FALSE(token_privilege_enabled(SE_SHUTDOWN_NAME));
  TOKEN_PRIVILEGES tp = request(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED);
  TOKEN_PRIVILEGES previous{};
  DWORD returned = 0;
  // Plants a stale error. The call must overwrite it with ERROR_SUCCESS, because callers read the
  // last error even after a TRUE return.
  SetLastError(ERROR_INVALID_HANDLE);
  ASSERT_TRUE(AdjustTokenPrivileges(token_, FALSE, &tp, sizeof previous, &previous, &returned));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // One entry is 4 bytes of count plus 12 bytes of LUID and attributes, 16 in total.
  EXPECT_EQ(returned, sizeof(TOKEN_PRIVILEGES));
  ASSERT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 19u);
  EXPECT_EQ(previous.Privileges[0].Attributes, 0u);
  EXPECT_TRUE(token_privilege_enabled(SE_SHUTDOWN_NAME));

  // Enabling again changes nothing, so nothing is reported.
  ASSERT_TRUE(AdjustTokenPrivileges(token_, FALSE, &tp, sizeof previous, &previous, &returned));
  EXPECT_EQ(previous.PrivilegeCount, 0u);
  // Just the count of 0 is written, so 4 bytes are returned instead of 16.
  EXPECT_EQ(returned, sizeof(DWORD));

  // The previous state restores what was there, and the same buffer may be passed for both.
  tp = request(SE_SHUTDOWN_NAME, 0);
  // tp goes in as a request to disable and comes back holding the state before it, enabled.
  // Passing it in again below therefore turns the privilege back on.
  ASSERT_TRUE(AdjustTokenPrivileges(token_, FALSE, &tp, sizeof tp, &tp, &returned));
  EXPECT_EQ(tp.PrivilegeCount, 1u);
  EXPECT_EQ(tp.Privileges[0].Attributes, SE_PRIVILEGE_ENABLED);
  EXPECT_FALSE(token_privilege_enabled(SE_SHUTDOWN_NAME));
  ASSERT_TRUE(AdjustTokenPrivileges(token_, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_TRUE(token_privilege_enabled(SE_SHUTDOWN_NAME));
}

TEST_F(Privileges, NotHeldSucceedsWithNotAllAssigned) {
  // SeTcbPrivilege is never in a user's token, admin or not.
  struct {
    DWORD count;
    LUID_AND_ATTRIBUTES entries[2];
  } mixed{2, {{luid_of(SE_TCB_NAME), SE_PRIVILEGE_ENABLED}, {luid_of(SE_DEBUG_NAME), SE_PRIVILEGE_ENABLED}}};
  DWORD returned = 0;
  // TOKEN_PRIVILEGES is declared with a single entry, so the local struct repeats its layout with
  // two and is cast. The call returns TRUE although the first privilege is not held; the last
  // error alone tells the difference.
  ASSERT_TRUE(AdjustTokenPrivileges(token_, FALSE, reinterpret_cast<PTOKEN_PRIVILEGES>(&mixed), 0, nullptr,
                                    &returned));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED);
  EXPECT_TRUE(token_privilege_enabled(SE_DEBUG_NAME)) << "the held one is still enabled";
  EXPECT_FALSE(token_privilege_enabled(SE_TCB_NAME));
}

TEST_F(Privileges, ShortPreviousBufferChangesNothing) {
  struct {
    DWORD count;
    LUID_AND_ATTRIBUTES entries[2];
  } two{2, {{luid_of(SE_BACKUP_NAME), SE_PRIVILEGE_ENABLED}, {luid_of(SE_RESTORE_NAME), SE_PRIVILEGE_ENABLED}}};
  // Room for one entry, while both privileges in the request are disabled and would change, so two
  // entries have to be reported.
  TOKEN_PRIVILEGES previous{};
  DWORD returned = 0;
  EXPECT_FALSE(AdjustTokenPrivileges(token_, FALSE, reinterpret_cast<PTOKEN_PRIVILEGES>(&two), sizeof previous,
                                     &previous, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Even the failed call tells the size needed: 4 + 2 * 12 = 28 bytes.
  EXPECT_EQ(returned, sizeof(DWORD) + 2 * sizeof(LUID_AND_ATTRIBUTES));
  // The size check precedes the change, so neither privilege is enabled, not even the one whose
  // entry would have fitted.
  EXPECT_FALSE(token_privilege_enabled(SE_BACKUP_NAME));
  EXPECT_FALSE(token_privilege_enabled(SE_RESTORE_NAME));
  // A previous-state buffer without a place for the returned length is refused as a bad pointer.
  EXPECT_FALSE(AdjustTokenPrivileges(token_, FALSE, reinterpret_cast<PTOKEN_PRIVILEGES>(&two), sizeof previous,
                                     &previous, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
  // With DisableAll false and no new state there is nothing to apply.
  EXPECT_FALSE(AdjustTokenPrivileges(token_, FALSE, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Privileges, RemovedAndDisableAll) {
  // Removal takes the privilege out of the token, which is more than disabling it. The later
  // request to enable it meets the same answer as for a privilege that was not held.
  TOKEN_PRIVILEGES tp = request(SE_DEBUG_NAME, SE_PRIVILEGE_REMOVED);
  ASSERT_TRUE(AdjustTokenPrivileges(token_, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  tp = request(SE_DEBUG_NAME, SE_PRIVILEGE_ENABLED);
  ASSERT_TRUE(AdjustTokenPrivileges(token_, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED) << "a removed privilege is gone for good";

  // DisableAll turns off every enabled privilege, including those enabled by default.
  ASSERT_TRUE(token_privilege_enabled(SE_CHANGE_NOTIFY_NAME));
  // At 12 bytes an entry, 512 bytes hold 42 entries after the count, ample for the three expected.
  std::vector<BYTE> previous(512);
  DWORD returned = 0;
  // With DisableAll set, the new state is ignored and may be null.
  ASSERT_TRUE(AdjustTokenPrivileges(token_, TRUE, nullptr, static_cast<DWORD>(previous.size()),
                                    reinterpret_cast<PTOKEN_PRIVILEGES>(previous.data()), &returned));
  const auto* was = reinterpret_cast<const TOKEN_PRIVILEGES*>(previous.data());
  // The report lists just the privileges that changed; those already disabled are left out.
  EXPECT_EQ(was->PrivilegeCount, 3u);  // SeChangeNotify, SeImpersonate, SeCreateGlobal
  for (DWORD i = 0; i < was->PrivilegeCount; ++i) {
    EXPECT_EQ(was->Privileges[i].Attributes, SE_PRIVILEGE_ENABLED_BY_DEFAULT | SE_PRIVILEGE_ENABLED);
  }
  EXPECT_FALSE(token_privilege_enabled(SE_CHANGE_NOTIFY_NAME));
  EXPECT_FALSE(token_privilege_enabled(SE_IMPERSONATE_NAME));
}

TEST_F(Privileges, StateIsProcessWideAndNeedsAdjustAccess) {
  HANDLE other = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &other));
  TOKEN_PRIVILEGES tp = request(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED);
  // A query-only handle cannot adjust, and neither can the pseudo handle of
  // GetCurrentProcessToken, which carries query access alone. Both refusals come before the
  // privilege is enabled, so the thread below is what enables it.
  EXPECT_FALSE(AdjustTokenPrivileges(other, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(AdjustTokenPrivileges(GetCurrentProcessToken(), FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // Another thread's adjustment through another handle is visible through this one.
  std::thread([&] {
    // The handle is local to the thread and closed there. The thread is joined before the state is
    // read, so there is no race with the check below.
    HANDLE t = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &t));
    TOKEN_PRIVILEGES r = request(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED);
    EXPECT_TRUE(AdjustTokenPrivileges(t, FALSE, &r, 0, nullptr, nullptr));
    CloseHandle(t);
  }).join();
  std::vector<BYTE> buffer(1024);
  DWORD size = 0;
  // other was opened before the change and has query access alone, yet it shows the new state,
  // because both handles refer to one token.
  ASSERT_TRUE(GetTokenInformation(other, TokenPrivileges, buffer.data(), 1024, &size));
  const auto* now = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  bool enabled = false;
  for (DWORD i = 0; i < now->PrivilegeCount; ++i) {
    // 19 is the shutdown privilege. If it were absent from the list, enabled would stay false and
    // the test would fail.
    if (now->Privileges[i].Luid.LowPart == 19) enabled = (now->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
  }
  EXPECT_TRUE(enabled);

  // A duplicate is a separate token: its changes stay in it.
  HANDLE source = nullptr, copy = nullptr;
  // Duplicating needs just TOKEN_DUPLICATE on the source; the copy is requested with full access
  // so that it can be adjusted.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &source));
  ASSERT_TRUE(DuplicateTokenEx(source, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &copy));
  tp = request(SE_SHUTDOWN_NAME, 0);
  ASSERT_TRUE(AdjustTokenPrivileges(copy, FALSE, &tp, 0, nullptr, nullptr));
  // The copy has just had shutdown disabled, while the process token still has it enabled.
  EXPECT_TRUE(token_privilege_enabled(SE_SHUTDOWN_NAME));
  CloseHandle(copy);
  CloseHandle(source);
  CloseHandle(other);
}

// Derives from machine_test directly and not from Privileges, so its test opens and closes the
// token itself.
class StandardUserPrivileges : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.user_is_admin = false;
    p.elevated = false;
    return p;
  }
};

TEST_F(StandardUserPrivileges, HoldsOnlyTheUserSet) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, &token));
  std::vector<BYTE> buffer(1024);
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenPrivileges, buffer.data(), 1024, &size));
  const auto* held = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  std::vector<DWORD> values;
  for (DWORD i = 0; i < held->PrivilegeCount; ++i) values.push_back(held->Privileges[i].Luid.LowPart);
  // Compares the whole list, so an extra, missing or reordered privilege fails. By the table in
  // NamesAndValues, 19, 23 and 34 are shutdown, change notify and time zone; 20, debug, is not
  // among them.
  EXPECT_EQ(values, (std::vector<DWORD>{19, 23, 25, 33, 34}));
  TOKEN_PRIVILEGES tp = request(SE_DEBUG_NAME, SE_PRIVILEGE_ENABLED);
  // Asking for a privilege outside that set still returns TRUE. The held shutdown privilege below
  // goes through the same call and differs in the last error.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED);
  EXPECT_FALSE(token_privilege_enabled(SE_DEBUG_NAME));
  tp = request(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED);
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(token_privilege_enabled(SE_SHUTDOWN_NAME));
  CloseHandle(token);
}

}  // namespace
