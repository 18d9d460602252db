// Per-user known folders follow the identity asked: a given token's user, else the thread's impersonation
// token's, else the process token's, each at the profile folder the machine's profile list names.
#include <gtest/gtest.h>

#include <string>

#include <json/json.h>

#include "platform/base/errors.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/objects/handles.h"
#include "platform/processes/threads/threads.h"
#include "platform/security/security.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/session_users.h"

namespace {

constexpr wchar_t k_system_local[] = L"C:\\Windows\\system32\\config\\systemprofile\\AppData\\Local";
constexpr wchar_t k_bob_local[] = L"C:\\Users\\Bob\\AppData\\Local";

class KnownFoldersByIdentity : public plx::testing::machine_test {
 protected:
  // The test runs as LocalSystem; session 1 is Bob's.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    plx::testing::add_session_user(p, "Bob", "S-1-5-21-3623811015-3361044348-30300820-1003", 1);
    return p;
  }
};

std::wstring known(const KNOWNFOLDERID& id, HANDLE token = nullptr, DWORD flags = KF_FLAG_DONT_VERIFY) {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, flags, token, &path);
  std::wstring text = SUCCEEDED(hr) && path ? path : L"failed " + std::to_wstring(hr);
  CoTaskMemFree(path);
  return text;
}

std::wstring csidl(int id, HANDLE token = nullptr) {
  wchar_t buffer[MAX_PATH] = {};
  const HRESULT hr = SHGetFolderPathW(nullptr, id, token, SHGFP_TYPE_CURRENT, buffer);
  return SUCCEEDED(hr) ? std::wstring(buffer) : L"failed " + std::to_wstring(hr);
}

TEST_F(KnownFoldersByIdentity, TheProcessTheImpersonatedAndTheGivenIdentityEachGetTheirOwnFolders) {
  EXPECT_EQ(known(FOLDERID_LocalAppData, nullptr, KF_FLAG_DEFAULT), k_system_local) << "the folder exists";
  EXPECT_EQ(csidl(CSIDL_LOCAL_APPDATA), k_system_local);
  EXPECT_EQ(known(FOLDERID_RoamingAppData), L"C:\\Windows\\system32\\config\\systemprofile\\AppData\\Roaming");
  EXPECT_EQ(known(FOLDERID_ProgramData), L"C:\\ProgramData") << "machine folders stay";

  HANDLE bob = plx::testing::session_user_token(1);
  ASSERT_TRUE(bob);
  HANDLE impersonation = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(bob, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                               &impersonation));
  ASSERT_TRUE(SetThreadToken(nullptr, impersonation));
  EXPECT_EQ(known(FOLDERID_LocalAppData), k_bob_local);
  EXPECT_EQ(csidl(CSIDL_LOCAL_APPDATA), k_bob_local);
  EXPECT_EQ(known(FOLDERID_Profile), L"C:\\Users\\Bob");
  ASSERT_TRUE(RevertToSelf());
  EXPECT_EQ(known(FOLDERID_LocalAppData), k_system_local) << "reverted";

  EXPECT_EQ(known(FOLDERID_LocalAppData, bob), k_bob_local) << "an explicit token";
  EXPECT_EQ(csidl(CSIDL_APPDATA, bob), L"C:\\Users\\Bob\\AppData\\Roaming");
  HANDLE self = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &self));
  ASSERT_TRUE(SetThreadToken(nullptr, impersonation));
  EXPECT_EQ(known(FOLDERID_LocalAppData, self), k_system_local) << "the given token wins over the thread's";
  ASSERT_TRUE(RevertToSelf());
  CloseHandle(self);
  CloseHandle(impersonation);
  CloseHandle(bob);
}

struct service_case {
  const char* run_as;
  const wchar_t* local;
};

class KnownFoldersOfServiceAccounts : public plx::testing::machine_test,
                                      public ::testing::WithParamInterface<service_case> {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    Json::Value doc;
    doc["run_as"] = GetParam().run_as;
    p.document = doc;
    return p;
  }
};

TEST_P(KnownFoldersOfServiceAccounts, AServiceAccountsLocalAppDataIsBelowItsProfile) {
  EXPECT_EQ(known(FOLDERID_LocalAppData, nullptr, KF_FLAG_DEFAULT), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, KnownFoldersOfServiceAccounts,
    ::testing::Values(service_case{"system", k_system_local},
                      service_case{"local_service", L"C:\\Windows\\ServiceProfiles\\LocalService\\AppData\\Local"},
                      service_case{"network_service",
                                   L"C:\\Windows\\ServiceProfiles\\NetworkService\\AppData\\Local"},
                      service_case{"user", L"C:\\Users\\User\\AppData\\Local"}));

}  // namespace
