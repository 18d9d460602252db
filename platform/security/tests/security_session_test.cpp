// Sessions, user tokens and impersonation: the WTS calls against the profile's sessions, tokens of session
// users with their linked tokens, tokens of other processes, CreateProcessAsUserW and the parent process
// attribute, thread impersonation, handle lists and pipe peeks.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/security/tests/acl_support.h"
#include "platform/processes/tests/process_test_support.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::testing::k_installed_peer;

// Kept as narrow text because it goes into the JSON profile; tests widen it with from_utf8 before
// comparing it with a token's SID.
constexpr const char* k_anna_sid = "S-1-5-21-3623811015-3361044348-30300820-1002";

// Returns the SID of the token's user as text, or "?" when the query fails. That matches no SID,
// so the caller's comparison fails instead of passing by accident.
std::wstring token_user(HANDLE token) {
  // TOKEN_USER is followed in the same buffer by the SID it points to. A SID is at most 68 bytes,
  // so 256 leaves plenty of room, and the text is made before the buffer goes away.
  BYTE buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) return L"?";
  return plx::testing::sid_text(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// For token information of fixed size. T must be the type that belongs to info_class; a failed
// query records a test failure and returns a zeroed value.
template <class T>
T token_value(HANDLE token, TOKEN_INFORMATION_CLASS info_class) {
  T value{};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, info_class, &value, sizeof(value), &size)) << GetLastError();
  return value;
}

bool set_privilege(HANDLE token, const wchar_t* name, bool enable) {
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid);
  tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  // AdjustTokenPrivileges returns TRUE even for a privilege the token lacks, so the last error has
  // to confirm it. It is read immediately afterwards, before another call can replace it.
  return AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

// The engine as a service: LocalSystem, with the profile's user in session 1 and Anna, an administrator
// whose linked logon session is gone, disconnected in session 2.
class SessionTest : public plx::testing::waiting_peer_test {
 protected:
  // Describes two logon sessions through the profile document. Session 1 states neither its
  // condition nor a linked token and so shows the defaults, while session 2 overrides both.
  // Session 0 is not listed, yet the enumeration test finds it.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;
    Json::Value doc;
    doc["run_as"] = "system";
    Json::Value anna;
    anna["name"] = "Anna";
    anna["sid"] = k_anna_sid;
    anna["is_admin"] = true;
    doc["accounts"].append(anna);
    Json::Value s1, s2;
    s1["id"] = 1;
    s1["user"] = "User";
    s2["id"] = 2;
    s2["user"] = "Anna";
    s2["state"] = "disconnected";
    // Makes the linked-token query fail for Anna's token, which the first test contrasts with
    // session 1.
    s2["linked_token"] = false;
    doc["sessions"].append(s1);
    doc["sessions"].append(s2);
    p.document = doc;
    return p;
  }

  // Starts the waiting peer, with the given token if there is one, and under the given parent if
  // there is one. The returned process handle stays owned by started_ and is closed in TearDown,
  // so callers must not close it. A failed start records a failure and returns null.
  HANDLE start_as(HANDLE token, HANDLE parent = nullptr) {
    // The path is quoted so that spaces in it cannot split it. The string is a modifiable local
    // because CreateProcessW may write to its command line.
    std::wstring line = L"\"" + std::wstring(k_installed_peer) + L"\" wait";
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    SIZE_T size = 0;
    // With a null list this call is expected to fail; its purpose is to obtain the number of bytes
    // to allocate.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<BYTE> list(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    EXPECT_TRUE(InitializeProcThreadAttributeList(attributes, 1, 0, &size));
    DWORD flags = 0;
    if (parent) {
      // The list keeps the address of parent and not the handle's value, so the variable must live
      // until the list is deleted. As a parameter of this function it does.
      EXPECT_TRUE(UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent,
                                            sizeof(parent), nullptr, nullptr));
      si.lpAttributeList = attributes;
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION pi{};
    const BOOL ok = token ? CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                                                 nullptr, &si.StartupInfo, &pi)
                          : CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                                           &si.StartupInfo, &pi);
    EXPECT_TRUE(ok) << GetLastError();
    // Done before the early return and before the vector that holds the list is destroyed.
    DeleteProcThreadAttributeList(attributes);
    if (!ok) return nullptr;
    CloseHandle(pi.hThread);
    started_.push_back(pi.hProcess);
    return pi.hProcess;
  }

  // TerminateProcess does not wait for the process to end, so each one is waited for before its
  // handle is closed and the base class takes the machine down.
  void TearDown() override {
    for (HANDLE h : started_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    waiting_peer_test::TearDown();
  }

  std::vector<HANDLE> started_;
};

TEST_F(SessionTest, SessionsAndTheirUsersTokens) {
  PWTS_SESSION_INFOW sessions = nullptr;
  DWORD count = 0;
  ASSERT_TRUE(WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count));
  // The two sessions of the profile plus session 0, where services run.
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(sessions[0].SessionId, 0u);
  EXPECT_EQ(sessions[0].State, WTSDisconnected);
  EXPECT_STREQ(sessions[0].pWinStationName, L"Services");
  EXPECT_EQ(sessions[1].State, WTSActive);
  EXPECT_EQ(sessions[2].SessionId, 2u);
  EXPECT_EQ(sessions[2].State, WTSDisconnected);
  // The names printed above live in the same allocation, so they are compared before it is freed.
  WTSFreeMemory(sessions);
  EXPECT_EQ(WTSGetActiveConsoleSessionId(), 1u);

  HANDLE token = nullptr;
  // A disconnected session still has a logged-on user, so its token can be had.
  ASSERT_TRUE(WTSQueryUserToken(2, &token)) << GetLastError();
  EXPECT_EQ(token_user(token), plx::platform::from_utf8(k_anna_sid));
  EXPECT_EQ(token_value<DWORD>(token, TokenSessionId), 2u);
  // Anna is an administrator, but the session hands out the limited half of her token pair.
  EXPECT_EQ(token_value<TOKEN_ELEVATION_TYPE>(token, TokenElevationType), TokenElevationTypeLimited);
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenLinkedToken, &linked, sizeof(linked), &size));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_LOGON_SESSION) << "Anna's linked logon session is gone";
  CloseHandle(token);

  ASSERT_TRUE(WTSQueryUserToken(1, &token));
  ASSERT_TRUE(GetTokenInformation(token, TokenLinkedToken, &linked, sizeof(linked), &size));
  // For session 1 the link works and leads to the full token. The query opens a new handle for it,
  // which has to be closed separately from the token it came from.
  EXPECT_EQ(token_value<TOKEN_ELEVATION_TYPE>(linked.LinkedToken, TokenElevationType), TokenElevationTypeFull);
  EXPECT_EQ(token_value<DWORD>(linked.LinkedToken, TokenSessionId), 1u);
  CloseHandle(linked.LinkedToken);
  CloseHandle(token);

  // The two errors keep the cases apart: session 0 exists without a user, while session 9 does not
  // exist.
  EXPECT_FALSE(WTSQueryUserToken(0, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_FALSE(WTSQueryUserToken(9, &token));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Without SeTcbPrivilege enabled nobody gets a session's token.
  HANDLE self = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &self));
  // Disables the privilege in the process token, which affects every later call in this test, so
  // this check comes last. The same request for session 1 succeeded above.
  ASSERT_TRUE(set_privilege(self, SE_TCB_NAME, false));
  EXPECT_FALSE(WTSQueryUserToken(1, &token));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  CloseHandle(self);
}

TEST_F(SessionTest, ProcessesStartedWithAUsersTokenOrUnderAParent) {
  HANDLE user = nullptr, primary = nullptr;
  ASSERT_TRUE(WTSQueryUserToken(2, &user));
  // A process needs a primary token, and the copy can be changed while user stays as it was.
  // MAXIMUM_ALLOWED asks for whatever access the caller can have.
  ASSERT_TRUE(DuplicateTokenEx(user, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary));
  DWORD session = 1;
  // Moves the copy from Anna's session 2 to session 1, so user and session now come from different
  // places and can be checked separately.
  ASSERT_TRUE(SetTokenInformation(primary, TokenSessionId, &session, sizeof(session)));

  HANDLE child = start_as(primary);
  ASSERT_NE(child, nullptr);
  HANDLE child_token = nullptr;
  ASSERT_TRUE(OpenProcessToken(child, TOKEN_QUERY, &child_token)) << "LocalSystem opens any token";
  EXPECT_EQ(token_user(child_token), plx::platform::from_utf8(k_anna_sid));
  // 1 and not 2: the child runs with the altered copy, not with the token the session returned.
  EXPECT_EQ(token_value<DWORD>(child_token, TokenSessionId), 1u);
  DWORD child_session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetProcessId(child), &child_session));
  EXPECT_EQ(child_session, 1u);
  CloseHandle(child_token);

  // A grandchild started under that process as parent takes its token, not ours.
  HANDLE grandchild = start_as(nullptr, child);
  ASSERT_NE(grandchild, nullptr);
  HANDLE grandchild_token = nullptr;
  ASSERT_TRUE(OpenProcessToken(grandchild, TOKEN_QUERY, &grandchild_token));
  // No token was passed to start_as, and the test itself runs as LocalSystem, so Anna's SID can
  // only have come through the parent attribute.
  EXPECT_EQ(token_user(grandchild_token), plx::platform::from_utf8(k_anna_sid));
  CloseHandle(grandchild_token);
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless the structure size is filled in.
  e.dwSize = sizeof(e);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  DWORD parent = 0;
  // parent stays 0 if the grandchild is not in the snapshot, so the comparison below would then
  // fail.
  for (BOOL more = Process32FirstW(snapshot, &e); more; more = Process32NextW(snapshot, &e)) {
    if (e.th32ProcessID == GetProcessId(grandchild)) parent = e.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  EXPECT_EQ(parent, GetProcessId(child));

  // An impersonation token cannot be a process's primary token.
  PROCESS_INFORMATION pi{};
  // start_as is not used here because it treats a failed start as a test failure, while this one
  // must fail.
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  std::wstring line = L"\"" + std::wstring(k_installed_peer) + L"\" wait";
  HANDLE impersonation = nullptr;
  // Made from the same token with the same arguments as primary except for the type, so the type
  // is what the refusal depends on.
  ASSERT_TRUE(DuplicateTokenEx(user, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenImpersonation,
                               &impersonation));
  EXPECT_FALSE(CreateProcessAsUserW(impersonation, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_BAD_TOKEN_TYPE);
  CloseHandle(impersonation);
  CloseHandle(primary);
  CloseHandle(user);
}

class ImpersonationTest : public plx::testing::machine_test {};

TEST_F(ImpersonationTest, AThreadTokenIsTheThreadsAlone) {
  HANDLE token = nullptr;
  // A thread has no token of its own until it impersonates; this is the state to which the end of
  // the test must return.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  // Puts a copy of the process token on this thread, so the privilege change below touches the
  // copy.
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  // TRUE makes the access check for opening the token use the process's identity instead of the
  // thread's.
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(token_value<TOKEN_TYPE>(token, TokenType), TokenImpersonation);
  ASSERT_TRUE(set_privilege(token, SE_DEBUG_NAME, true));
  EXPECT_TRUE(plx::platform::token_privilege_enabled(SE_DEBUG_NAME)) << "checks see the thread's token";
  // Starts as true so that the check after the join passes only if the other thread really wrote
  // false. That thread has no token of its own and is judged by the process token.
  bool other_thread_sees = true;
  std::thread([&] { other_thread_sees = plx::platform::token_privilege_enabled(SE_DEBUG_NAME); }).join();
  EXPECT_FALSE(other_thread_sees);
  CloseHandle(token);
  // Closing the handle did not end the impersonation; this call does, and the enabled privilege
  // goes with the thread's copy.
  ASSERT_TRUE(RevertToSelf());
  EXPECT_FALSE(plx::platform::token_privilege_enabled(SE_DEBUG_NAME)) << "the process token never changed";
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
}

TEST_F(ImpersonationTest, StationAndDesktopNames) {
  wchar_t name[64];
  DWORD needed = 0;
  ASSERT_TRUE(GetUserObjectInformationW(GetProcessWindowStation(), UOI_NAME, name, sizeof(name), &needed));
  EXPECT_STREQ(name, L"WinSta0");
  ASSERT_TRUE(GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof(name), &needed));
  EXPECT_STREQ(name, L"Default");
  // The size is in bytes and is reported on success too: seven letters of "Default" plus the
  // terminator.
  EXPECT_EQ(needed, 8 * sizeof(wchar_t));
}

class HandleListTest : public plx::testing::waiting_peer_test {};

TEST_F(HandleListTest, OnlyListedHandlesReachTheChildAndPeeksCount) {
  // Both rounds give the child the same standard output and differ in which pipe end is on the
  // handle list.
  for (const bool listed : {true, false}) {
    // Every pipe end is inheritable, so without a list the child would receive all of them. The
    // list has to narrow that down.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr, other_read = nullptr, other_write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&other_read, &other_write, &inherit, 0));
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<BYTE> list(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    ASSERT_TRUE(InitializeProcThreadAttributeList(attributes, 1, 0, &size));
    // The attribute stores the address of this variable, so it must outlive the list.
    HANDLE only = listed ? write : other_write;
    ASSERT_TRUE(UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &only, sizeof(only),
                                          nullptr, nullptr));
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdOutput = write;
    si.lpAttributeList = attributes;
    std::wstring line = L"\"" + std::wstring(k_installed_peer) + L"\" report";
    PROCESS_INFORMATION pi{};
    // Inheritance must be on for a handle list to be accepted; the list then limits what is
    // inherited.
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                               nullptr, &si.StartupInfo, &pi));
    // The parent's write ends have to be closed, or the read end would count as still connected
    // and the broken-pipe check below could not succeed.
    CloseHandle(write);
    CloseHandle(other_write);
    // Once the child has ended, its own copies of the handles are closed and its output is
    // complete.
    plx::testing::wait_signalled(pi.hProcess);
    DWORD available = 0;
    if (listed) {
      // Without a buffer the peek just counts the waiting bytes and leaves them for read_all.
      ASSERT_TRUE(PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr));
      EXPECT_GT(available, 0u);
      EXPECT_NE(plx::testing::read_all(read).find("cmdline="), std::string::npos);
    }
    // In the listed round read_all has emptied the pipe. In the other round nothing was read, so
    // output from a child that had received the handle after all would still be waiting and the
    // peek would succeed.
    EXPECT_FALSE(PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr)) << "drained and closed";
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    DeleteProcThreadAttributeList(attributes);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(read);
    CloseHandle(other_read);
  }
}

}  // namespace
