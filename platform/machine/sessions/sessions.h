// Terminal sessions and the users logged on in them, user processes and user environments: the WTS calls,
// CreateProcessAsUserW and the user environment block. The window stations and desktops of the sessions are
// in platform/gui/desktops/desktops.h, included here.
//
// The sessions are those of the machine profile ("sessions", see docs/formats/machine-profile.md): session 0
// of the services, then one per logged-on user. A user's token is made from the account (an administrator
// under UAC gets the limited token with its elevated linked token).
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/gui/desktops/desktops.h"
#include "platform/processes/processes.h"
#include "platform/security/security.h"
#include "platform/base/types.h"

enum WTS_CONNECTSTATE_CLASS : int {
  WTSActive,
  WTSConnected,
  WTSConnectQuery,
  WTSShadow,
  WTSDisconnected,
  WTSIdle,
  WTSListen,
  WTSReset,
  WTSDown,
  WTSInit,
};

struct WTS_SESSION_INFOW {
  DWORD SessionId;
  LPWSTR pWinStationName;
  WTS_CONNECTSTATE_CLASS State;
};
using PWTS_SESSION_INFOW = WTS_SESSION_INFOW*;

inline const HANDLE WTS_CURRENT_SERVER_HANDLE = nullptr;

// Only the local server (WTS_CURRENT_SERVER_HANDLE) and version 1; free the list with WTSFreeMemory.
BOOL WINAPI WTSEnumerateSessionsW(HANDLE server, DWORD reserved, DWORD version, PWTS_SESSION_INFOW* sessions,
                                  DWORD* count);
void WINAPI WTSFreeMemory(PVOID memory);
enum WTS_INFO_CLASS : int {
  WTSInitialProgram,
  WTSApplicationName,
  WTSWorkingDirectory,
  WTSOEMId,
  WTSSessionId,
  WTSUserName,
  WTSWinStationName,
  WTSDomainName,
  WTSConnectState,
};

// Only WTSConnectState (the buffer holds one WTS_CONNECTSTATE_CLASS) and WTSSessionId (a ULONG); any other
// class gives ERROR_NOT_SUPPORTED, a session that does not exist ERROR_FILE_NOT_FOUND. Free with WTSFreeMemory.
BOOL WINAPI WTSQuerySessionInformationW(HANDLE server, DWORD session_id, WTS_INFO_CLASS info_class, LPWSTR* buffer,
                                        DWORD* bytes);
// The primary token of the session's user. The caller's token must have SeTcbPrivilege enabled
// (ERROR_PRIVILEGE_NOT_HELD); ERROR_NO_TOKEN when nobody is logged on there, ERROR_FILE_NOT_FOUND for a
// session that does not exist.
BOOL WINAPI WTSQueryUserToken(ULONG session_id, PHANDLE token);
// The console session: the first active session with a user, else 0xFFFFFFFF.
DWORD WINAPI WTSGetActiveConsoleSessionId();
// The session of a running process of the machine (its token's session).
BOOL WINAPI ProcessIdToSessionId(DWORD process_id, DWORD* session_id);

// What a session-change notification (WM_WTSSESSION_CHANGE, a service's session change) names.
constexpr DWORD WTS_CONSOLE_CONNECT = 1;
constexpr DWORD WTS_CONSOLE_DISCONNECT = 2;
constexpr DWORD WTS_REMOTE_CONNECT = 3;
constexpr DWORD WTS_REMOTE_DISCONNECT = 4;
constexpr DWORD WTS_SESSION_LOGON = 5;
constexpr DWORD WTS_SESSION_LOGOFF = 6;
constexpr DWORD WTS_SESSION_LOCK = 7;
constexpr DWORD WTS_SESSION_UNLOCK = 8;
struct WTSSESSION_NOTIFICATION {
  DWORD cbSize;
  DWORD dwSessionId;
};
using PWTSSESSION_NOTIFICATION = WTSSESSION_NOTIFICATION*;

// CreateProcessW with another token: a primary token with TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE |
// TOKEN_QUERY access (ERROR_BAD_TOKEN_TYPE for an impersonation token); the caller must hold
// SeIncreaseQuotaPrivilege. The child runs with a copy of the token (its user, session and UI access).
BOOL WINAPI CreateProcessAsUserW(HANDLE token, LPCWSTR application_name, LPWSTR command_line,
                                 LPSECURITY_ATTRIBUTES process_attributes, LPSECURITY_ATTRIBUTES thread_attributes,
                                 BOOL inherit_handles, DWORD creation_flags, LPVOID environment,
                                 LPCWSTR current_directory, LPSTARTUPINFOW startup_info,
                                 LPPROCESS_INFORMATION process_information);

// The environment of the token's user (a wide block; NULL token: the machine's default user), with the
// process's variables as well when `inherit` is set. Free with DestroyEnvironmentBlock.
BOOL WINAPI CreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit);
BOOL WINAPI DestroyEnvironmentBlock(LPVOID environment);
