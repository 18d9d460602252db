// Debuggers of the machine's processes. No debug events are delivered: attaching only marks the process as
// debugged in the machine's process table (until the debugger detaches or ends), and IsDebuggerPresent
// (platform/processes/debug_output.h) and CheckRemoteDebuggerPresent read that mark. Attaching needs
// SeDebugPrivilege or the debugged process's user; a process has one debugger at a time.
//
// Thread safety: any thread; the mark is shared by every process of the machine.
#pragma once

#include "platform/base/types.h"

// ERROR_INVALID_PARAMETER for no such running process or the caller itself, ERROR_ACCESS_DENIED without the
// right or when another debugger is attached.
BOOL WINAPI DebugActiveProcess(DWORD process_id);
// ERROR_INVALID_PARAMETER when the caller is not the process's debugger.
BOOL WINAPI DebugActiveProcessStop(DWORD process_id);
BOOL WINAPI CheckRemoteDebuggerPresent(HANDLE process, PBOOL debugger_present);
