// The process's unhandled-exception filter (kernel32's SetUnhandledExceptionFilter and
// UnhandledExceptionFilter): the last chance of an exception, asked after the vectored handlers and the
// thread's translator (platform/processes/structured_exceptions.h).
//
// A raised exception that nothing continued, and, once a filter has been set, a processor fault outside
// every guard_faults (access violation with parameters 0 read, 1 write or 8 execute and the address; illegal
// instruction; misalignment; integer division by zero 0xC0000094), first goes to the vectored handlers on the
// faulting thread and then to the filter. EXCEPTION_CONTINUE_EXECUTION resumes the thread (a fault with the
// context as the handlers and the filter left it, instruction and stack pointer included);
// EXCEPTION_CONTINUE_SEARCH ends the process as unhandled ("Unhandled exception 0x%08X", exit code the
// exception code); EXCEPTION_EXECUTE_HANDLER ends it at once with the exception code; a fault inside the
// filter ends it with the fault's code. A stack overflow is not caught.
//
// Thread safety: any thread; the filter runs on the faulting thread.
#pragma once

#include "platform/processes/structured_exceptions.h"

constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG(WINAPI*)(EXCEPTION_POINTERS* pointers);
// Returns the previous filter.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// Asks the process's filter; EXCEPTION_CONTINUE_SEARCH without one.
LONG WINAPI UnhandledExceptionFilter(EXCEPTION_POINTERS* pointers);

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
// The process's error mode (process-wide; the machine shows no dialogs either way); answers the previous one.
UINT WINAPI SetErrorMode(UINT mode);
