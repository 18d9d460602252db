// The Restart Manager of the machine (the system module "RstrtMgr.dll", Windows Vista and later): a session
// registers files and lists the processes of the machine that hold them open, as the share-mode table of
// open files knows them (every process of the machine, this one included; a process that has ended no
// longer counts). Files only: registering applications or services is refused with ERROR_NOT_SUPPORTED, and
// nothing is shut down or restarted.
//
// A process record names the process by id and creation time (GetProcessTimes' creation time), its
// application name (the file name of its image; empty for a process started from outside the machine), no
// service name, RmUnknownApp, RmStatusRunning and its session. Records come oldest process first.
//
// Sessions belong to the process that started them and end with it (or when it attaches another machine).
//
// Thread safety: every function may be called from any thread; a session's calls are serialised.
#pragma once

#include "platform/base/types.h"

constexpr int CCH_RM_SESSION_KEY = 33;
constexpr int CCH_RM_MAX_APP_NAME = 255;
constexpr int CCH_RM_MAX_SVC_NAME = 63;
constexpr DWORD RM_SESSION_KEY_LEN = 16;

struct RM_UNIQUE_PROCESS {
  DWORD dwProcessId;
  FILETIME ProcessStartTime;
};

enum RM_APP_TYPE {
  RmUnknownApp = 0,
  RmMainWindow = 1,
  RmOtherWindow = 2,
  RmService = 3,
  RmExplorer = 4,
  RmConsole = 5,
  RmCritical = 1000,
};

enum RM_APP_STATUS {
  RmStatusUnknown = 0x0,
  RmStatusRunning = 0x1,
  RmStatusStopped = 0x2,
};

enum RM_REBOOT_REASON {
  RmRebootReasonNone = 0x0,
};

struct RM_PROCESS_INFO {
  RM_UNIQUE_PROCESS Process;
  WCHAR strAppName[CCH_RM_MAX_APP_NAME + 1];
  WCHAR strServiceShortName[CCH_RM_MAX_SVC_NAME + 1];
  RM_APP_TYPE ApplicationType;
  ULONG AppStatus;
  DWORD TSSessionId;
  BOOL bRestartable;
};
using PRM_PROCESS_INFO = RM_PROCESS_INFO*;

// `session_key` receives the session's key (32 hexadecimal digits). ERROR_INVALID_PARAMETER for a missing
// handle or key buffer or for flags other than 0.
DWORD WINAPI RmStartSession(DWORD* session_handle, DWORD session_flags, WCHAR session_key[]);
// ERROR_INVALID_HANDLE for a session this process does not have.
DWORD WINAPI RmEndSession(DWORD session_handle);
// Adds files (any path; a file that does not exist is held by nobody) to the session.
// ERROR_INVALID_PARAMETER for a count without its array or a null name.
DWORD WINAPI RmRegisterResources(DWORD session_handle, UINT files, LPCWSTR file_names[], UINT applications,
                                 RM_UNIQUE_PROCESS applications_list[], UINT services, LPCWSTR service_names[]);
// `*needed` receives the number of processes; when `*count` (the records' capacity) holds them all they are
// written and `*count` becomes their number, else ERROR_MORE_DATA and `*count` becomes 0.
// ERROR_INVALID_PARAMETER for a missing count, needed count or reasons pointer, or a capacity without records.
DWORD WINAPI RmGetList(DWORD session_handle, UINT* needed, UINT* count, RM_PROCESS_INFO affected_apps[],
                       LPDWORD reboot_reasons);
