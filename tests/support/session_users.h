// Users logged on in terminal sessions of their own, for tests of what runs in or reaches another session:
// the machine profile's entries of such a user, and the user's primary token as the system obtains it.
//
// Threading: the test's thread, while the machine is attached (the token).
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "platform/machine/machine.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"

namespace plx::testing {

// The account `name` (`sid`) logged on, active, in `session`; the processes the test starts from outside the
// machine run as the system.
inline void add_session_user(platform::machine_profile& p, const std::string& name, const std::string& sid,
                             int session) {
  p.document["run_as"] = "system";
  Json::Value account;
  account["name"] = name;
  account["sid"] = sid;
  p.document["accounts"].append(account);
  Json::Value logged_on;
  logged_on["id"] = session;
  logged_on["user"] = name;
  logged_on["state"] = "active";
  p.document["sessions"].append(logged_on);
}

// The primary token of the user logged on in `session` (SeTcbPrivilege enabled for the query); null, with a
// failure, when there is none.
inline HANDLE session_user_token(DWORD session) {
  HANDLE process = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &process));
  TOKEN_PRIVILEGES tcb{};
  tcb.PrivilegeCount = 1;
  tcb.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  EXPECT_TRUE(LookupPrivilegeValueW(nullptr, SE_TCB_NAME, &tcb.Privileges[0].Luid));
  EXPECT_TRUE(AdjustTokenPrivileges(process, FALSE, &tcb, sizeof(tcb), nullptr, nullptr));
  CloseHandle(process);
  HANDLE token = nullptr;
  EXPECT_TRUE(WTSQueryUserToken(session, &token)) << GetLastError();
  return token;
}

}  // namespace plx::testing
