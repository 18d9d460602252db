// Tokens, sessions and user processes on machines whose engine runs as LocalSystem with users logged on:
// per-session starts with the linked-token fallback, a start moved into a session, a start under another
// process as parent, account classification and the active session.
#include <gtest/gtest.h>

#include "platform/machine/sessions/sessions.h"
#include "platform/base/wide.h"
#include "system/processes/tests/process_fixture.h"
#include "system/processes/security/tokens.h"

namespace plx::systools {
namespace {

using testing::k_peer;

constexpr const char* k_anna = "S-1-5-21-3623811015-3361044348-30300820-1002";

template <class T>
T token_value(HANDLE token, TOKEN_INFORMATION_CLASS info_class) {
  T value{};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, info_class, &value, sizeof(value), &size)) << GetLastError();
  return value;
}

Json::Value session(DWORD id, const char* user, const char* state = "active", bool linked = true) {
  Json::Value s;
  s["id"] = id;
  s["user"] = user;
  s["state"] = state;
  s["linked_token"] = linked;
  return s;
}

// LocalSystem with the profile's user (an administrator under UAC) in session 1 and Anna (a standard user)
// disconnected in session 2.
class TokensTest : public testing::process_machine_test {
 protected:
  virtual Json::Value sessions() const {
    Json::Value list(Json::arrayValue);
    list.append(session(1, "User", "active", linked_));
    list.append(session(2, "Anna", "disconnected"));
    return list;
  }
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.elevated = false;
    p.document["run_as"] = run_as_;
    Json::Value anna;
    anna["name"] = "Anna";
    anna["sid"] = k_anna;
    p.document["accounts"].append(anna);
    p.document["sessions"] = sessions();
    return p;
  }
  std::wstring peer_wait() const { return L"\"" + std::wstring(k_peer) + L"\" wait"; }

  std::string run_as_ = "system";
  bool linked_ = true;
};

struct started_token {
  std::wstring user;
  DWORD session;
  TOKEN_ELEVATION_TYPE elevation;
};

started_token token_of(const ProcessInfo& p) {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(p.process, TOKEN_QUERY, &token)) << GetLastError();
  BYTE user[128];
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, user, sizeof(user), &size);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text);
  started_token out{text, token_value<DWORD>(token, TokenSessionId),
                    token_value<TOKEN_ELEVATION_TYPE>(token, TokenElevationType)};
  LocalFree(text);
  CloseHandle(token);
  return out;
}

void end(std::vector<ProcessInfo>& started) {
  for (ProcessInfo& p : started) {
    if (!p.process) continue;
    TerminateProcessTree(p.process_id, 0);
    WaitForSingleObject(p.process, INFINITE);
  }
}

TEST_F(TokensTest, OneProcessPerSessionUnderTheLinkedTokenWhereThereIsOne) {
  std::vector<ProcessInfo> started = CreateProcessInAllSessions(peer_wait(), true);
  ASSERT_EQ(started.size(), 2u);
  for (const ProcessInfo& p : started) ASSERT_FALSE(p.error) << p.error->what();
  const started_token user = token_of(started[0]);
  EXPECT_EQ(user.session, 1u);
  EXPECT_EQ(user.elevation, TokenElevationTypeFull) << "the limited token's elevated linked token";
  const started_token anna = token_of(started[1]);
  EXPECT_EQ(anna.user, platform::from_utf8(k_anna));
  EXPECT_EQ(anna.session, 2u);
  EXPECT_EQ(anna.elevation, TokenElevationTypeDefault);
  // Created suspended: nothing runs before the caller resumes.
  EXPECT_EQ(WaitForSingleObject(started[0].process, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_NE(ResumeThread(started[0].thread), static_cast<DWORD>(-1));
  end(started);
}

class TokensWithoutLinkedSession : public TokensTest {
 public:
  TokensWithoutLinkedSession() { linked_ = false; }
};

TEST_F(TokensWithoutLinkedSession, TheLimitedTokenServesWhenTheLinkedOneIsGone) {
  std::vector<process_handle> tokens = GetSessionUserTokens(true);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(token_value<TOKEN_ELEVATION_TYPE>(tokens[0].get(), TokenElevationType), TokenElevationTypeLimited);
}

class TokensWithNobodyLoggedOn : public TokensTest {
 protected:
  Json::Value sessions() const override { return Json::Value(Json::arrayValue); }
};

TEST_F(TokensWithNobodyLoggedOn, NothingIsStartedAndThereIsNoActiveSession) {
  EXPECT_TRUE(CreateProcessInAllSessions(peer_wait(), false).empty());
  EXPECT_TRUE(EnumerateProcessesWithDetails(L"peer.exe").empty());
  try {
    GetActiveSessionId();
    FAIL() << "no session is active and the service's session is 0 without a console";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Cannot get active session ID.");
    EXPECT_EQ(e.code(), -1);
  }
  try {
    GetActiveSessionUserToken();
    FAIL() << "without an active session there is no session user";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Cannot get active session ID.");
  }
}

TEST_F(TokensTest, AStartMovedIntoASessionGetsUiAccessOnlyWithAWindow) {
  HANDLE primary = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &primary));
  for (const bool show : {false, true}) {
    CreateProcessOptions options;
    options.show_window = show;
    options.command_line = peer_wait();
    options.session_id = 2;
    std::vector<ProcessInfo> started;
    started.push_back(CreateProcessWithToken(options, primary));
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(started[0].process, TOKEN_QUERY, &token));
    EXPECT_EQ(token_value<DWORD>(token, TokenSessionId), 2u);
    EXPECT_EQ(token_value<DWORD>(token, TokenUIAccess), show ? 1u : 0u);
    CloseHandle(token);
    end(started);
  }
  CloseHandle(primary);
}

TEST_F(TokensTest, AChildOfTheShellTakesTheShellsToken) {
  // The user's shell: a process of session 1 under the user's limited token.
  std::vector<process_handle> tokens = GetSessionUserTokens(false);
  CreateProcessOptions options;
  options.command_line = peer_wait();
  std::vector<ProcessInfo> started;
  started.push_back(CreateProcessWithToken(options, tokens[0].get()));
  started.push_back(CreateProcessWithParent(started[0].process_id, false, peer_wait()));
  const started_token child = token_of(started[1]);
  EXPECT_EQ(child.elevation, TokenElevationTypeLimited) << "un-elevated, as the shell";
  EXPECT_EQ(child.session, 1u);
  process_handle handle = OpenProcessHandle(started[1].process_id, PROCESS_QUERY_LIMITED_INFORMATION);
  EXPECT_EQ(GetParentProcessId(handle.get()), started[0].process_id);
  end(started);
  try {
    CreateProcessWithParent(0x7FFFFFF0, false, peer_wait());
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "OpenProcess for id 2147483632 has failed!");
  }
}

TEST_F(TokensTest, AccountsAndSessionUsers) {
  EXPECT_TRUE(RunningUnderServiceAccount());
  EXPECT_TRUE(RunningUnderAdminAccount());
  EXPECT_EQ(GetActiveSessionId(), 1u);
  SessionUserToken active;
  EXPECT_EQ(GetTokenUserSid(active), L"S-1-5-21-3623811015-3361044348-30300820-1001");
  EXPECT_EQ(GetTokenUserSid(GetActiveSessionUserToken()), L"S-1-5-21-3623811015-3361044348-30300820-1001");
  EXPECT_EQ(GetTokenUserSid(GetSessionUserToken(2)), platform::from_utf8(k_anna));
  try {
    GetSessionUserToken(7);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "failed to get token of session 7");
  }
  // A thread impersonating the session's user is judged by that token.
  ASSERT_TRUE(ImpersonateLoggedOnUser(GetSessionUserToken(2).get()));
  EXPECT_FALSE(RunningUnderServiceAccount());
  EXPECT_FALSE(RunningUnderAdminAccount());
  RevertToSelf();
}

class TokensOfAStandardUser : public TokensTest {
 public:
  TokensOfAStandardUser() { run_as_ = "user"; }

 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = TokensTest::profile();
    p.user_is_admin = false;
    return p;
  }
};

TEST_F(TokensOfAStandardUser, NeitherServiceNorAdministrator) {
  EXPECT_FALSE(RunningUnderServiceAccount());
  EXPECT_FALSE(RunningUnderAdminAccount());
  try {
    GetSessionUserTokens(true);
    FAIL() << "a user cannot take the trusted computing base's privilege";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_NOT_ALL_ASSIGNED));
  }
  try {
    GetActiveSessionUserToken();
    FAIL() << "without the privilege the session's token is not given";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "failed to get token of session 1");
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_PRIVILEGE_NOT_HELD));
  }
}

}  // namespace
}  // namespace plx::systools
