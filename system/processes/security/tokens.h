// Tokens, sessions and user processes: starting a command line under a user's token, once in every
// interactive session, or as the child of another process (taking its token); whether the engine runs under
// an administrator or a service account; the active session and an impersonation token of its user; the
// string SID of a token's user.
//
// Failures throw plx::exceptions::error with the Windows error unless stated. Privilege changes made here
// belong to the calling thread and last for the call only.
// Thread safety: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "system/processes/launch/process_info.h"
#include "system/processes/processes.h"

namespace plx::systools {

struct CreateProcessOptions {
  bool show_window = false;  // a new console and a visible window; with a session id also UI access
  bool create_suspended = false;
  bool break_away_from_job = false;
  std::wstring command_line;
  std::optional<DWORD> session_id;  // the duplicated token is moved into this session
};

// Owns one impersonation token; built without arguments it holds that of the active session's user.
class SessionUserToken {
 public:
  SessionUserToken();
  explicit SessionUserToken(HANDLE owned) : token_(owned) {}
  HANDLE get() const { return token_.get(); }

 private:
  process_handle token_;
};

namespace impersonation::exceptions {
class error : public plx::exceptions::error {
 public:
  explicit error(int code) : plx::exceptions::error(code, "ImpersonateLoggedOnUser") {}
};
}  // namespace impersonation::exceptions

ProcessInfo CreateProcessWithToken(const CreateProcessOptions& options, HANDLE existing_token);
// One owned primary token per interactive session (active or disconnected, not session 0), elevated
// linked tokens instead of limited ones when asked and available.
std::vector<process_handle> GetSessionUserTokens(bool use_linked_token);
std::vector<ProcessInfo> CreateProcessInAllSessions(const std::wstring& command_line, bool create_suspended);
ProcessInfo CreateProcessWithParent(DWORD parent_process_id, bool show_window, const std::wstring& command_line);

bool IsTokenMemberOf(HANDLE token);
bool IsTokenUserServiceAccount(HANDLE token);
bool RunningUnderAdminAccount();
bool RunningUnderServiceAccount();

DWORD GetActiveSessionId();
SessionUserToken GetSessionUserToken(DWORD session_id);
// The impersonation token of the active session's user; raises "failed to get token of session {}" or
// "failed to duplicate user token" (SeTcbPrivilege is enabled for the query when the caller holds it).
SessionUserToken GetActiveSessionUserToken();
std::wstring GetTokenUserSid(const SessionUserToken& token);

}  // namespace plx::systools
