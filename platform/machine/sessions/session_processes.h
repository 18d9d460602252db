// The processes of all terminal sessions as the WTS calls list them.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/machine/sessions/sessions.h"

struct WTS_PROCESS_INFOW {
  DWORD SessionId;
  DWORD ProcessId;
  LPWSTR pProcessName;  // the image's file name
  PSID pUserSid;        // the user of the process's token
};
using PWTS_PROCESS_INFOW = WTS_PROCESS_INFOW*;

// The running processes of every session of the machine, oldest first. Only the local server and version 1;
// one block, freed with WTSFreeMemory.
BOOL WINAPI WTSEnumerateProcessesW(HANDLE server, DWORD reserved, DWORD version, PWTS_PROCESS_INFOW* processes,
                                   DWORD* count);
