// What a program learns about its own process and the machine's processes to watch over itself: the count of
// its open handles, the ids of the machine's running processes, handles to its own threads by id, the
// loader's global flags and the native worker factories (which the machine does not have). Kept out of
// platform/windows.h, as the process status and native headers are on Windows.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/native.h"
#include "platform/base/types.h"

// The open handles of the calling process (pseudo handles do not count). Another process's count is not
// available on this machine (ERROR_NOT_SUPPORTED); a handle that is no process handle: ERROR_INVALID_HANDLE.
BOOL WINAPI GetProcessHandleCount(HANDLE process, PDWORD handle_count);

// The ids of the machine's running processes, as many as `cb` bytes hold; `*bytes_returned` receives the bytes
// stored. A full buffer may mean more ids than fit, as on Windows: callers grow it and ask again.
BOOL WINAPI K32EnumProcesses(DWORD* process_ids, DWORD cb, DWORD* bytes_returned);

// A handle to a thread of the calling process that the machine knows (started by CreateThread, or one that
// has asked for its own thread handle); the handle is signalled when the thread ends. Threads of other
// processes and unknown ids: ERROR_INVALID_PARAMETER. The handle answers GetThreadTimes, GetThreadPriority and
// the waits.
HANDLE WINAPI OpenThread(DWORD desired_access, BOOL inherit_handle, DWORD thread_id);

// The loader's global flags (FLG_*); 0 unless a test set them with plx_set_nt_global_flags.
ULONG NTAPI RtlGetNtGlobalFlags();
void plx_set_nt_global_flags(ULONG flags);

// Worker factories (the native thread pool's objects) do not exist on this machine: STATUS_NOT_SUPPORTED, and
// no handle.
NTSTATUS NTAPI NtCreateWorkerFactory(PHANDLE worker_factory, ACCESS_MASK desired_access, PVOID object_attributes,
                                     HANDLE completion_port, HANDLE worker_process, PVOID start_routine,
                                     PVOID start_parameter, ULONG max_threads, SIZE_T stack_reserve,
                                     SIZE_T stack_commit);
