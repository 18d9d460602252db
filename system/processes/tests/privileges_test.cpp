// Privileges and SIDs: scoped thread privileges with impersonation of self and their restoration, partly
// assigned adjustments as failures, a destructor that logs instead of throwing, SID texts and structures,
// well-known and service accounts, and account lookups.
#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/security/security.h"
#include "platform/base/wide.h"
#include "system/processes/security/privileges.h"
#include "system/processes/security/sid.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::systools {
namespace {

bool thread_has_token() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
  CloseHandle(token);
  return true;
}

class PrivilegesTest : public testing::machine_test {};

TEST_F(PrivilegesTest, ThreadPrivilegesImpersonateForTheScopeAndRestore) {
  ASSERT_FALSE(thread_has_token());
  ASSERT_FALSE(platform::token_privilege_enabled(SE_BACKUP_NAME));
  {
    ThreadPrivileges scope(true, SE_BACKUP_NAME);
    EXPECT_TRUE(thread_has_token()) << "the thread impersonates itself";
    EXPECT_TRUE(platform::token_privilege_enabled(SE_BACKUP_NAME));
    scope.Adjust(true, SE_RESTORE_NAME);
    scope.Adjust(false, SE_RESTORE_NAME);  // the first change's state is what is restored
    scope.Adjust(true, SE_RESTORE_NAME);
    EXPECT_TRUE(platform::token_privilege_enabled(SE_RESTORE_NAME));
  }
  EXPECT_FALSE(thread_has_token()) << "no token again afterwards";
  EXPECT_FALSE(platform::token_privilege_enabled(SE_BACKUP_NAME));
  EXPECT_FALSE(platform::token_privilege_enabled(SE_RESTORE_NAME));
}

TEST_F(PrivilegesTest, AnExistingThreadTokenIsRestoredNotReverted) {
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  {
    ThreadPrivileges scope(true, SE_DEBUG_NAME);
    EXPECT_TRUE(platform::token_privilege_enabled(SE_DEBUG_NAME));
  }
  EXPECT_TRUE(thread_has_token()) << "the impersonation it found stays";
  EXPECT_FALSE(platform::token_privilege_enabled(SE_DEBUG_NAME));
  RevertToSelf();
}

TEST_F(PrivilegesTest, APrivilegeTheTokenLacksIsAFailure) {
  // SeTcbPrivilege is not in an administrator's token: the system assigns nothing.
  try {
    ThreadPrivileges scope(true, SE_TCB_NAME);
    FAIL() << "a partly assigned adjustment is no success";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_NOT_ALL_ASSIGNED));
    EXPECT_STREQ(e.what(), "Unable to adjust token privilege 'SeTcbPrivilege'!");
  }
  EXPECT_FALSE(thread_has_token()) << "the failed constructor ended its impersonation";
  EXPECT_FALSE(EnablePrivilege(SE_TCB_NAME, true));

  try {
    ThreadPrivileges scope(true, L"SeNoSuchPrivilege");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_NO_SUCH_PRIVILEGE));
    EXPECT_STREQ(e.what(), "Unable to lookup privilege 'SeNoSuchPrivilege'!");
  }
}

TEST_F(PrivilegesTest, EnablePrivilegeReportsThePreviousState) {
  bool previous = true;
  ASSERT_TRUE(EnablePrivilege(SE_SHUTDOWN_NAME, true, &previous));
  EXPECT_FALSE(previous);
  EXPECT_TRUE(platform::token_privilege_enabled(SE_SHUTDOWN_NAME));
  ASSERT_TRUE(EnablePrivilege(SE_SHUTDOWN_NAME, true, &previous));
  EXPECT_TRUE(previous);
  ASSERT_TRUE(EnablePrivilege(SE_SHUTDOWN_NAME, false, &previous));
  EXPECT_TRUE(previous);
  EXPECT_FALSE(platform::token_privilege_enabled(SE_SHUTDOWN_NAME));
  previous = true;
  EXPECT_FALSE(EnablePrivilege(L"SeNoSuchPrivilege", true, &previous));
  EXPECT_TRUE(previous) << "left untouched";
}

// The privilege is taken out of the thread's token inside the scope, so it cannot be enabled again.
TEST_F(PrivilegesTest, TheDestructorLogsARestoreFailureAndExplicitRestoreThrows) {
  auto remove_debug_inside = [](bool explicit_restore) {
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token));
    TOKEN_PRIVILEGES change{};
    change.PrivilegeCount = 1;
    LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &change.Privileges[0].Luid);
    change.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &change, 0, nullptr, nullptr));
    {
      ThreadPrivileges scope(false, SE_DEBUG_NAME);
      change.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
      ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &change, 0, nullptr, nullptr));
      if (explicit_restore) {
        try {
          scope.Restore();
          ADD_FAILURE() << "the explicit restore reports the failure";
        } catch (const exceptions::error& e) {
          EXPECT_EQ(e.code(), static_cast<int>(ERROR_NOT_ALL_ASSIGNED));
          EXPECT_STREQ(e.what(), "Unable to adjust token privilege 'SeDebugPrivilege'!");
        }
      }
    }
    CloseHandle(token);
    RevertToSelf();
  };
  log::testing::calls().clear();
  remove_debug_inside(false);
  const auto logged = log::testing::calls_snapshot();
  ASSERT_EQ(logged.size(), 1u) << "the destructor logged instead of throwing";
  EXPECT_EQ(logged[0].level, 7);
  EXPECT_EQ(logged[0].exception, "Unable to adjust token privilege 'SeDebugPrivilege'!");
  log::testing::calls().clear();
  remove_debug_inside(true);
  EXPECT_TRUE(log::testing::calls_snapshot().empty()) << "nothing left for the destructor";
}

struct sid_case {
  const wchar_t* text;
  bool service;
};

class SidTest : public testing::machine_test {};

TEST_F(SidTest, TextsStructuresAndServiceAccounts) {
  for (const sid_case& c : {sid_case{L"S-1-5-18", true}, sid_case{L"S-1-5-19", true}, sid_case{L"S-1-5-20", true},
                            sid_case{L"S-1-5-32-544", false}, sid_case{L"S-1-1-0", false},
                            sid_case{L"S-1-5-21-3623811015-3361044348-30300820-1001", false}}) {
    const Sid sid = Sid::FromString(c.text);
    EXPECT_EQ(sid.ToString(), c.text);
    EXPECT_EQ(sid.IsServiceAccount(), c.service) << platform::to_utf8(c.text);
  }
  const Sid admins = Sid::FromAuthority(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  EXPECT_EQ(admins.ToString(), L"S-1-5-32-544");
  EXPECT_EQ(*GetSidSubAuthorityCount(admins.get()), 2);
  EXPECT_EQ(*GetSidSubAuthority(admins.get(), 1), DOMAIN_ALIAS_RID_ADMINS);
  const Sid view(admins.get());
  EXPECT_EQ(view.ToString(), L"S-1-5-32-544") << "a view frees nothing";

  try {
    Sid::FromString(L"S-1-x");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "ConvertStringSidToSidW: S-1-x");
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_INVALID_SID));
  }
}

TEST_F(SidTest, AccountLookups) {
  EXPECT_EQ(Sid::FromString(L"S-1-5-18").LookupAccount(), std::make_pair(std::wstring(L"SYSTEM"),
                                                                           std::wstring(L"NT AUTHORITY")));
  EXPECT_EQ(Sid::FromString(L"S-1-5-21-3623811015-3361044348-30300820-1001").GetAccountName(), L"User");
  EXPECT_EQ(Sid::FromString(L"S-1-5-32-544").LookupAccount().second, L"BUILTIN");
  try {
    Sid::FromString(L"S-1-5-21-1-2-3-4242").LookupAccount();
    FAIL() << "an unknown account";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "LookupAccountSidW");
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_NONE_MAPPED));
  }
}

}  // namespace
}  // namespace plx::systools
