// Threads of this process: creation (optionally suspended), exit and exit codes, identities, the pseudo handle
// of the calling thread and thread-local storage slots. A thread handle is a waitable object of the machine's
// kernel region, signalled when the thread ends; a thread that ends owning mutexes abandons them first.
// Threads not started by CreateThread (the main thread, std::thread) get their thread object on first need
// (DuplicateHandle of GetCurrentThread()).
//
// Thread-pool waits: RegisterWaitForSingleObject waits on an object in a wait thread of its own and runs the
// callback in that thread each time the object is signalled (an abandoned mutex counts as signalled, and the
// wait thread becomes its owner, as any wait does) or the timeout elapses; without WT_EXECUTEONLYONCE the
// wait starts again after each callback. A wait ends only through UnregisterWait or UnregisterWaitEx, also
// once a WT_EXECUTEONLYONCE callback has run.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/base/types.h"

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD THREAD_TERMINATE = 0x0001;
constexpr DWORD THREAD_SUSPEND_RESUME = 0x0002;
constexpr DWORD THREAD_GET_CONTEXT = 0x0008;
constexpr DWORD THREAD_SET_CONTEXT = 0x0010;
constexpr DWORD THREAD_SET_INFORMATION = 0x0020;
constexpr DWORD THREAD_QUERY_INFORMATION = 0x0040;
constexpr DWORD THREAD_QUERY_LIMITED_INFORMATION = 0x0800;
constexpr DWORD THREAD_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFF;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

constexpr ULONG WT_EXECUTEDEFAULT = 0x00000000;
constexpr ULONG WT_EXECUTEINIOTHREAD = 0x00000001;
constexpr ULONG WT_EXECUTEINWAITTHREAD = 0x00000004;
constexpr ULONG WT_EXECUTEONLYONCE = 0x00000008;
constexpr ULONG WT_EXECUTELONGFUNCTION = 0x00000010;
constexpr ULONG WT_EXECUTEINPERSISTENTTHREAD = 0x00000080;
constexpr ULONG WT_TRANSFER_IMPERSONATION = 0x00000100;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD creation_flags, LPDWORD thread_id);
// Ends the calling thread: its C++ objects are unwound and its handle is signalled with `exit_code`.
[[noreturn]] void WINAPI ExitThread(DWORD exit_code);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code);
// Resumes a thread started suspended (or a child process's main thread); returns the previous suspend count.
DWORD WINAPI ResumeThread(HANDLE thread);
// Raises the suspend count of a thread that has not started running yet; a running thread cannot be stopped
// (ERROR_NOT_SUPPORTED).
DWORD WINAPI SuspendThread(HANDLE thread);
// Stops a thread of this process that has not run yet (started suspended): it ends with `exit_code` without
// running. A thread that already ended: TRUE, nothing changes. A running thread cannot be stopped on this
// machine (ERROR_NOT_SUPPORTED); the calling thread neither.
BOOL WINAPI TerminateThread(HANDLE thread, DWORD exit_code);
DWORD WINAPI GetCurrentThreadId();
DWORD WINAPI GetThreadId(HANDLE thread);
BOOL WINAPI SwitchToThread();

// TimerOrWaitFired is TRUE when the timeout elapsed, FALSE when the object was signalled.
using WAITORTIMERCALLBACK = void(CALLBACK*)(PVOID context, BOOLEAN timer_or_wait_fired);

// The wait handle names the registration only: CloseHandle does not take it. The object handle is duplicated,
// so closing the caller's handle while the wait is pending does not end the wait. Fails with
// ERROR_INVALID_PARAMETER without an output or a callback and ERROR_INVALID_HANDLE for an unusable object.
BOOL WINAPI RegisterWaitForSingleObject(PHANDLE new_wait_object, HANDLE object, WAITORTIMERCALLBACK callback,
                                        PVOID context, ULONG milliseconds, ULONG flags);
// Ends a wait; no callback starts after it. NULL: returns at once, FALSE with ERROR_IO_PENDING while a
// callback still runs. INVALID_HANDLE_VALUE: returns once every callback has finished (from inside the wait's
// own callback it cannot wait for itself: it returns at once as NULL does). An event: returns at once; the
// event is signalled once every callback has finished. A wait handle that is unknown or already
// unregistered fails with ERROR_INVALID_HANDLE.
BOOL WINAPI UnregisterWaitEx(HANDLE wait_handle, HANDLE completion_event);
// UnregisterWaitEx(wait_handle, NULL).
BOOL WINAPI UnregisterWait(HANDLE wait_handle);

DWORD WINAPI TlsAlloc();
BOOL WINAPI TlsFree(DWORD index);
LPVOID WINAPI TlsGetValue(DWORD index);
BOOL WINAPI TlsSetValue(DWORD index, LPVOID value);

// The thread environment block. Only WOW32Reserved is kept: non-null in every thread of a WOW64 process
// (the profile's 32-bit programs on a 64-bit machine), as WOW64 sets it.
struct TEB {
  PVOID WOW32Reserved;
};
TEB* NtCurrentTeb();

// Thread names (kept per thread of this process). kernel32 exports SetThreadDescription from Windows 10
// build 14393 on. GetThreadDescription's text is freed with LocalFree; a thread without a name has "".
HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);
HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description);

// Scheduling priorities (kept per thread; the simulated machine records them and does not apply them).
// THREAD_MODE_BACKGROUND_BEGIN/END switch the calling thread's background mode only (another thread's:
// ERROR_INVALID_PARAMETER) and leave its priority as it was. GetThreadPriority answers the last priority set
// (normal at first) and THREAD_PRIORITY_ERROR_RETURN for a bad handle.
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_MODE_BACKGROUND_BEGIN = 0x00010000;
constexpr int THREAD_MODE_BACKGROUND_END = 0x00020000;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
int WINAPI GetThreadPriority(HANDLE thread);
// Whether the thread is in background mode (a query of the simulation; Windows shows it only indirectly).
bool plx_is_thread_in_background_mode(HANDLE thread);

// The thread's times: kernel and user time of the calling thread as the host counts them (100-ns units), as
// of at most one clock tick (15.625 ms) ago, as Windows advances them; creation time as the machine clock read
// when the thread object first existed, exit time 0. Another thread of this process (OpenThread): its host
// times, in the host's clock ticks (ERROR_INVALID_HANDLE once it has ended).
BOOL WINAPI GetThreadTimes(HANDLE thread, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user);
// Only the kernel and user times of the calling thread, for frequent samples: the same values, asking the host
// at most once per tick and looking nothing else up (GetThreadTimes also finds the thread's creation time).
// FALSE (ERROR_NOT_SUPPORTED) when the host says no.
BOOL plx_get_calling_thread_times(LPFILETIME kernel, LPFILETIME user);

// NtSetInformationThread for the priority classes: ThreadBasePriority (3, a LONG increment), ThreadIoPriority
// (22, a ULONG 0..4) and ThreadPagePriority (24, a ULONG 0..5); values are recorded per thread. Other classes:
// STATUS_INVALID_INFO_CLASS.
enum THREADINFOCLASS : int {
  ThreadBasePriority = 3,
  ThreadIoPriority = 22,
  ThreadPagePriority = 24,
};
NTSTATUS NTAPI NtSetInformationThread(HANDLE thread, THREADINFOCLASS info_class, PVOID info, ULONG length);
// The recorded I/O (22) or page (24) priority of a thread: 2 and 5 until set; -1 for a bad handle.
LONG plx_thread_information_value(HANDLE thread, THREADINFOCLASS info_class);
