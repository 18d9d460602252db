// Threads of this process: creation (optionally suspended), exit and exit codes, identities, the pseudo handle
// of the calling thread and thread-local storage slots. A thread handle is a waitable object of the machine's
// kernel region, signalled when the thread ends; a thread that ends owning mutexes abandons them first.
// Threads not started by CreateThread (the main thread, std::thread) get their thread object on first need
// (DuplicateHandle of GetCurrentThread()).
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/handles.h"
#include "platform/objects.h"
#include "platform/types.h"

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
DWORD WINAPI GetCurrentThreadId();
DWORD WINAPI GetThreadId(HANDLE thread);
BOOL WINAPI SwitchToThread();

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
