/*
 * Checks what an access token reports about its user: elevation, integrity, groups, privileges and
 * the linked token. Each parameterised case first shapes the simulated machine through profile(),
 * and the test body then opens the process token and compares the answers with the facts stored in
 * the same case. Variable-size information is fetched in two calls, one for the size and one for
 * the data. The remaining tests cover bad handles, missing access rights, short buffers and
 * machines whose user is a service account.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/security/security.h"
#include "platform/security/tests/acl_support.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::machine_profile;

// One row per kind of user. The three flags after the name are inputs for profile(); the fields
// from is_elevated on are what the token must then report.
struct user_case {
  const char* name;
  bool is_admin;
  bool elevated;
  bool uac;
  // Expected facts.
  DWORD is_elevated;
  TOKEN_ELEVATION_TYPE elevation_type;
  DWORD integrity_rid;
  DWORD admins_attributes;  // 0 when the group is absent
  // Separate from admins_attributes because a group can be listed without granting membership: a
  // deny-only administrators entry has non-zero attributes, yet membership checks answer no.
  bool admin_member;
  bool has_debug_privilege;
  bool has_linked_token;
};

// Attributes of an ordinary active group. The administrators group adds SE_GROUP_OWNER to these
// when it is fully enabled.
constexpr DWORD k_on = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

// The elevated input and the is_elevated result differ on purpose in AdminWithoutUac: with UAC off
// the token is not split, so an administrator is elevated with type Default and has no linked
// token. With UAC on, the administrator gets a Full or Limited half, each linked to the other.
const user_case k_users[] = {
    {"ElevatedAdmin", true, true, true, 1, TokenElevationTypeFull, SECURITY_MANDATORY_HIGH_RID, k_on | SE_GROUP_OWNER,
     true, true, true},
    {"FilteredAdmin", true, false, true, 0, TokenElevationTypeLimited, SECURITY_MANDATORY_MEDIUM_RID,
     SE_GROUP_USE_FOR_DENY_ONLY, false, false, true},
    {"StandardUser", false, false, true, 0, TokenElevationTypeDefault, SECURITY_MANDATORY_MEDIUM_RID, 0, false,
     false, false},
    {"AdminWithoutUac", true, false, false, 1, TokenElevationTypeDefault, SECURITY_MANDATORY_HIGH_RID,
     k_on | SE_GROUP_OWNER, true, true, false},
};

class Token : public plx::testing::machine_test, public ::testing::WithParamInterface<user_case> {
 protected:
  // Runs the test on a machine built from the current case. Session 3 is the value that
  // ElevationAndIntegrity later expects from TokenSessionId.
  machine_profile profile() const override {
    machine_profile p;
    p.user_is_admin = GetParam().is_admin;
    p.elevated = GetParam().elevated;
    p.uac_enabled = GetParam().uac;
    p.session_id = 3;
    return p;
  }
  // The caller owns the returned handle and must close it. EXPECT is used because the ASSERT
  // macros cannot appear in a function that returns a value.
  HANDLE open(DWORD access = TOKEN_QUERY) {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token));
    return token;
  }
  // Queries a variable-size class the way callers do: ask for the size, then fetch.
  std::vector<BYTE> query(HANDLE token, TOKEN_INFORMATION_CLASS info_class) {
    // The first call is meant to fail, and its only product is the required size. The second must
    // fill exactly that many bytes.
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(token, info_class, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    DWORD returned = 0;
    EXPECT_TRUE(GetTokenInformation(token, info_class, buffer.data(), needed, &returned));
    EXPECT_EQ(returned, needed);
    // Structures read from this buffer hold SID pointers into the buffer itself, so the caller
    // must keep the vector alive while using them.
    return buffer;
  }
};

TEST_P(Token, ElevationAndIntegrity) {
  const user_case& c = GetParam();
  HANDLE token = open();
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
  EXPECT_EQ(size, sizeof elevation);
  EXPECT_EQ(elevation.TokenIsElevated, c.is_elevated);
  TOKEN_ELEVATION_TYPE type{};
  ASSERT_TRUE(GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size));
  EXPECT_EQ(type, c.elevation_type);
  DWORD session = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenSessionId, &session, sizeof session, &size));
  EXPECT_EQ(session, 3u);

  // The integrity level is a SID whose single sub-authority is the level, so a medium case with
  // RID 8192 must read S-1-16-8192.
  auto label = query(token, TokenIntegrityLevel);
  const auto* tml = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data());
  EXPECT_EQ(plx::testing::sid_text(tml->Label.Sid), L"S-1-16-" + std::to_wstring(c.integrity_rid));
  EXPECT_EQ(tml->Label.Attributes, SE_GROUP_INTEGRITY);

  auto user = query(token, TokenUser);
  EXPECT_EQ(plx::testing::sid_text(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid),
            L"S-1-5-21-3623811015-3361044348-30300820-1001");
  EXPECT_EQ(IsUserAnAdmin(), c.admin_member ? TRUE : FALSE);
  CloseHandle(token);
}

// Compares the raw group list with the answers of CheckTokenMembership, which also takes the
// attributes into account.
TEST_P(Token, GroupsAndMembership) {
  const user_case& c = GetParam();
  HANDLE token = open();
  auto buffer = query(token, TokenGroups);
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  // Zero doubles as "not listed", which is how StandardUser's expected 0 matches a token without
  // the administrators group.
  DWORD admins = 0, everyone = 0, integrity = 0;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const std::wstring sid = plx::testing::sid_text(groups->Groups[i].Sid);
    if (sid == L"S-1-5-32-544") admins = groups->Groups[i].Attributes;
    if (sid == L"S-1-1-0") everyone = groups->Groups[i].Attributes;
    // Matched by prefix because the level after S-1-16- changes from case to case.
    if (sid.starts_with(L"S-1-16-")) integrity = groups->Groups[i].Attributes;
  }
  EXPECT_EQ(admins, c.admins_attributes);
  EXPECT_EQ(everyone, k_on);
  EXPECT_EQ(integrity, SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED);

  BYTE ba[SECURITY_MAX_SID_SIZE], users[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof ba;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, ba, &size));
  size = sizeof users;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size));
  // Neither TRUE nor FALSE, so a call that succeeds without writing its result is noticed.
  BOOL member = 2;
  // A null token makes the call use the caller's own identity, which is why no impersonation copy
  // is needed here.
  ASSERT_TRUE(CheckTokenMembership(nullptr, ba, &member));
  EXPECT_EQ(member, c.admin_member ? TRUE : FALSE);
  ASSERT_TRUE(CheckTokenMembership(nullptr, users, &member));
  EXPECT_TRUE(member);

  // A primary token cannot be checked directly; its impersonation copy can.
  EXPECT_FALSE(CheckTokenMembership(token, ba, &member));
  EXPECT_EQ(GetLastError(), ERROR_NO_IMPERSONATION_TOKEN);
  // A second handle is needed because the first was opened with TOKEN_QUERY alone, and duplication
  // requires TOKEN_DUPLICATE.
  HANDLE dup_source = open(TOKEN_QUERY | TOKEN_DUPLICATE);
  HANDLE impersonation = nullptr;
  ASSERT_TRUE(DuplicateToken(dup_source, SecurityIdentification, &impersonation));
  ASSERT_TRUE(CheckTokenMembership(impersonation, ba, &member));
  EXPECT_EQ(member, c.admin_member ? TRUE : FALSE);
  CloseHandle(impersonation);
  CloseHandle(dup_source);
  CloseHandle(token);
}

TEST_P(Token, PrivilegesAndLinkedToken) {
  const user_case& c = GetParam();
  HANDLE token = open();
  auto buffer = query(token, TokenPrivileges);
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  // The flags record different things: debug means the privilege is listed in any state,
  // change_notify_on means listed and enabled, and shutdown_off means listed with no attributes. A
  // missing shutdown privilege therefore fails the test as well.
  bool debug = false, change_notify_on = false, shutdown_off = false;
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    wchar_t name[64];
    DWORD chars = 64;
    // Copied to a local because the lookup takes a non-const LUID pointer and the list is read
    // through a const one.
    LUID luid = privileges->Privileges[i].Luid;
    ASSERT_TRUE(LookupPrivilegeNameW(nullptr, &luid, name, &chars));
    const DWORD attributes = privileges->Privileges[i].Attributes;
    if (std::wstring(name) == SE_DEBUG_NAME) debug = true;
    if (std::wstring(name) == SE_CHANGE_NOTIFY_NAME) change_notify_on = (attributes & SE_PRIVILEGE_ENABLED) != 0;
    if (std::wstring(name) == SE_SHUTDOWN_NAME) shutdown_off = attributes == 0;
  }
  EXPECT_EQ(debug, c.has_debug_privilege);
  EXPECT_TRUE(change_notify_on);
  EXPECT_TRUE(shutdown_off);

  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  const BOOL ok = GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size);
  // Stops on a mismatch, since the branches below rely on the result being the expected one.
  ASSERT_EQ(ok, c.has_linked_token ? TRUE : FALSE);
  if (!ok) {
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_LOGON_SESSION);
  } else {
    // The linked token is the other half of the split admin token.
    TOKEN_ELEVATION_TYPE type{};
    ASSERT_TRUE(GetTokenInformation(linked.LinkedToken, TokenElevationType, &type, sizeof type, &size));
    // ElevatedAdmin must lead to a Limited token and FilteredAdmin to a Full one. Membership flips
    // the same way, so the filtered user's linked token does count as administrator.
    EXPECT_EQ(type, c.elevated ? TokenElevationTypeLimited : TokenElevationTypeFull);
    BYTE ba[SECURITY_MAX_SID_SIZE];
    size = sizeof ba;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, ba, &size));
    BOOL member = FALSE;
    // The linked token is accepted without duplication, unlike the primary process token, which is
    // refused with ERROR_NO_IMPERSONATION_TOKEN.
    ASSERT_TRUE(CheckTokenMembership(linked.LinkedToken, ba, &member));
    EXPECT_EQ(member, c.elevated ? FALSE : TRUE);
    // The query hands out a new handle, and the caller has to close it.
    CloseHandle(linked.LinkedToken);
  }
  CloseHandle(token);
}

// Uses the row's name as the test suffix, as in Users/Token.GroupsAndMembership/FilteredAdmin.
// Names must therefore be unique and made of characters that GoogleTest allows.
INSTANTIATE_TEST_SUITE_P(Users, Token, ::testing::ValuesIn(k_users),
                         [](const auto& info) { return std::string(info.param.name); });

class TokenHandles : public plx::testing::machine_test {};

TEST_F(TokenHandles, BadHandlesAccessAndBuffers) {
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A null output pointer gives ERROR_NOACCESS, whereas a bad handle gives ERROR_INVALID_HANDLE.
  EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
  // The thread is not impersonating, so it has no token of its own and the call does not fall back
  // to the process token.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);

  DWORD size = 0;
  TOKEN_ELEVATION elevation{};
  EXPECT_FALSE(GetTokenInformation(reinterpret_cast<HANDLE>(0x1234), TokenElevation, &elevation, sizeof elevation,
                                   &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Querying needs TOKEN_QUERY on the handle.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  EXPECT_FALSE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(token);

  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // A handle that is not a token is not accepted as one.
  EXPECT_FALSE(AdjustTokenPrivileges(GetCurrentProcess(), TRUE, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  size = 0;
  // Two bytes cannot hold the 4-byte structure. The size was zeroed first, so the value checked
  // below must come from this call.
  EXPECT_FALSE(GetTokenInformation(token, TokenElevation, &elevation, 2, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, sizeof elevation);
  BYTE small[20];
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, small, sizeof small, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The user's SID has five sub-authorities and takes 8 + 4 * 5 = 28 bytes, stored after the
  // TOKEN_USER header. The 20-byte buffer is too small for the SID alone.
  EXPECT_EQ(size, sizeof(TOKEN_USER) + 28u);
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, small, sizeof small, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
  EXPECT_FALSE(GetTokenInformation(token, TokenDefaultDacl, small, sizeof small, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The process token pseudo handle answers queries.
  ASSERT_TRUE(GetTokenInformation(GetCurrentProcessToken(), TokenElevation, &elevation, sizeof elevation, &size));
  // This fixture keeps the default profile, whose user is elevated.
  EXPECT_EQ(elevation.TokenIsElevated, 1u);
  EXPECT_TRUE(CloseHandle(token));
  // The closed handle value must stop working at once, with the same error as a handle that never
  // existed.
  EXPECT_FALSE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}


// A machine whose user is one of the service accounts keeps the account's one profile entry.
class ServiceAccountUser : public plx::testing::machine_test, public ::testing::WithParamInterface<const wchar_t*> {
 protected:
  // The parameter is the SID text itself, so the test can compare the token's user directly with
  // GetParam().
  machine_profile profile() const override {
    machine_profile p;
    p.user_sid = GetParam();
    return p;
  }
};

TEST_P(ServiceAccountUser, TheTokenNamesTheAccount) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD needed = 0;
  // Called only to learn the size; its expected failure is not checked, and the ASSERT on the
  // second call catches a wrong size.
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed));
  EXPECT_EQ(plx::testing::sid_text(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid), GetParam());
  CloseHandle(token);
}

// Without a name generator the cases are numbered, so /0 is S-1-5-18 and /1 is S-1-5-20.
INSTANTIATE_TEST_SUITE_P(Accounts, ServiceAccountUser, ::testing::Values(L"S-1-5-18", L"S-1-5-20"));

}  // namespace
