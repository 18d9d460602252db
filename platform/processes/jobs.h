// Job objects of the simulated machine: a process assigned to a job, and every process it (or another member)
// starts afterwards, belongs to it, so the job can end a whole tree at once.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/objects/handles.h"
#include "platform/processes/processes.h"
#include "platform/base/types.h"

// Jobs are unnamed and without limits. TerminateJobObject ends the members with the given code; closing the
// last job handle leaves them running. A process belongs to one job at most: assigning a member of another job
// gives ERROR_ACCESS_DENIED, as does assigning a process that has ended. A name gives ERROR_NOT_SUPPORTED.
constexpr DWORD JOB_OBJECT_ASSIGN_PROCESS = 0x0001;
constexpr DWORD JOB_OBJECT_TERMINATE = 0x0008;
constexpr DWORD JOB_OBJECT_QUERY = 0x0004;
constexpr DWORD JOB_OBJECT_ALL_ACCESS = 0x001F003F;
HANDLE WINAPI CreateJobObjectW(LPSECURITY_ATTRIBUTES lpJobAttributes, LPCWSTR lpName);
// The process handle needs PROCESS_SET_QUOTA and PROCESS_TERMINATE.
BOOL WINAPI AssignProcessToJobObject(HANDLE hJob, HANDLE hProcess);
BOOL WINAPI TerminateJobObject(HANDLE hJob, UINT uExitCode);
// Whether the process is in the job (a null job: in any job).
BOOL WINAPI IsProcessInJob(HANDLE ProcessHandle, HANDLE JobHandle, PBOOL Result);
