// Requests to log off, restart or shut down the simulated machine. Nothing is ever shut down: each accepted
// request is appended as a JSON line to <machine root>/power.log ({"api", "kind", "flags", "reason",
// "message", "timeout"}, with "blocked": true and "blocked_reason" for a request that a window refused) where tests
// and tools read it.
//
// The end of the session: ExitWindowsEx without EWX_FORCE and InitiateShutdownW without SHUTDOWN_FORCE_OTHERS
// first send WM_QUERYENDSESSION to the top-level windows of the session's processes, highest shutdown level
// (SetProcessShutdownParameters) first. The first window that answers 0 stops the request: it is recorded as
// blocked, with the text that window registered with ShutdownBlockReasonCreate (empty when none), nothing
// becomes pending, and the call still succeeds, as Windows reports the refusal to the user and not to the
// caller. A forced request asks no window. A shutdown started with a timeout
// (InitiateSystemShutdownExW, InitiateShutdownW) stays pending for the rest of the boot until it is
// aborted, as the simulated machine never reaches the moment it would go down.
//
// Restarting and shutting down need SeShutdownPrivilege enabled in the process token (ERROR_PRIVILEGE_NOT_HELD
// otherwise); logging off does not. Only the local machine can be asked (ERROR_BAD_NETPATH for others).
//
// Thread safety: every function may be called from any thread and from several processes of one machine;
// the pending state and the log are updated under a file lock in the machine root.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

constexpr UINT EWX_LOGOFF = 0x00000000;
constexpr UINT EWX_SHUTDOWN = 0x00000001;
constexpr UINT EWX_REBOOT = 0x00000002;
constexpr UINT EWX_FORCE = 0x00000004;
constexpr UINT EWX_POWEROFF = 0x00000008;
constexpr UINT EWX_FORCEIFHUNG = 0x00000010;
constexpr UINT EWX_RESTARTAPPS = 0x00000040;
constexpr UINT EWX_HYBRID_SHUTDOWN = 0x00400000;

constexpr DWORD SHUTDOWN_FORCE_OTHERS = 0x00000001;
constexpr DWORD SHUTDOWN_FORCE_SELF = 0x00000002;
constexpr DWORD SHUTDOWN_RESTART = 0x00000004;
constexpr DWORD SHUTDOWN_POWEROFF = 0x00000008;
constexpr DWORD SHUTDOWN_NOREBOOT = 0x00000010;
constexpr DWORD SHUTDOWN_GRACE_OVERRIDE = 0x00000020;
constexpr DWORD SHUTDOWN_INSTALL_UPDATES = 0x00000040;
constexpr DWORD SHUTDOWN_RESTARTAPPS = 0x00000080;
constexpr DWORD SHUTDOWN_HYBRID = 0x00000200;

constexpr DWORD SHTDN_REASON_MAJOR_OTHER = 0x00000000;
constexpr DWORD SHTDN_REASON_MAJOR_HARDWARE = 0x00010000;
constexpr DWORD SHTDN_REASON_MAJOR_OPERATINGSYSTEM = 0x00020000;
constexpr DWORD SHTDN_REASON_MAJOR_SOFTWARE = 0x00030000;
constexpr DWORD SHTDN_REASON_MAJOR_APPLICATION = 0x00040000;
constexpr DWORD SHTDN_REASON_MINOR_OTHER = 0x00000000;
constexpr DWORD SHTDN_REASON_MINOR_MAINTENANCE = 0x00000001;
constexpr DWORD SHTDN_REASON_MINOR_INSTALLATION = 0x00000002;
constexpr DWORD SHTDN_REASON_MINOR_UPGRADE = 0x00000003;
constexpr DWORD SHTDN_REASON_MINOR_SECURITYFIX = 0x00000012;
constexpr DWORD SHTDN_REASON_FLAG_PLANNED = 0x80000000;

BOOL WINAPI ExitWindowsEx(UINT flags, DWORD reason);
BOOL WINAPI InitiateSystemShutdownExW(LPWSTR machine_name, LPWSTR message, DWORD timeout, BOOL force_apps_closed,
                                      BOOL reboot_after_shutdown, DWORD reason);
// Returns the Windows error instead of setting the last error.
DWORD WINAPI InitiateShutdownW(LPWSTR machine_name, LPWSTR message, DWORD grace_period, DWORD flags, DWORD reason);
BOOL WINAPI AbortSystemShutdownW(LPWSTR machine_name);

namespace plx::platform {

struct power_request {
  std::wstring api;      // the function that made it, e.g. L"ExitWindowsEx"
  std::wstring kind;     // L"logoff", L"restart", L"shutdown" or L"abort"
  DWORD flags = 0;       // EWX_* or SHUTDOWN_* as passed; for InitiateSystemShutdownExW bit 0 is force
  DWORD reason = 0;
  std::wstring message;
  DWORD timeout = 0;     // seconds
  bool blocked = false;  // a window refused the end of the session
  std::wstring blocked_reason;
};

// Every request recorded on the current machine this boot and earlier, oldest first.
std::vector<power_request> recorded_power_requests();
// Whether a shutdown or restart with a timeout is pending in the current boot.
bool shutdown_pending();

}  // namespace plx::platform
