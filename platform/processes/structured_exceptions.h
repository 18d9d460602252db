// Structured exceptions: RaiseException, vectored handlers, the processor context and the per-thread
// translator of structured exceptions into C++ exceptions.
//
// There are no frame-based (__try/__except) handlers in this build. Their stand-ins:
// - `plx::platform::raise_in_frame` raises an exception as if inside a __try block whose filter is the given
//   function: vectored handlers run first (first chance), then the filter decides.
// - `plx::platform::guard_faults` runs a function and turns the processor faults it causes (illegal
//   instruction, access violation, misaligned access) into their exception codes, as a __try/__except
//   around it would.
// A plain RaiseException that no vectored handler continues reaches the thread's translator
// (_set_se_translator), which may throw a C++ exception out of RaiseException; with no translator (or one
// that returns) the exception is unhandled: "Unhandled exception 0x%08X" goes to stderr and the process ends
// with the exception code as its exit code.
// A vectored handler that continues a non-continuable exception gets EXCEPTION_NONCONTINUABLE_EXCEPTION
// raised in its place (its record chained to the refused one), as Windows does; continuing that one too
// leaves it unhandled.
//
// Thread safety: handlers may be added and removed from any thread; they run on the raising thread. The
// translator is per thread.
#pragma once

#include "platform/base/types.h"

constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;
constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr DWORD EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025;

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTION_RECORD = EXCEPTION_RECORD*;

// The processor context of an x64 thread: the integer registers, flags and the instruction pointer.
// Floating-point and vector state are not kept.
constexpr DWORD CONTEXT_CONTROL = 0x00100001;
constexpr DWORD CONTEXT_INTEGER = 0x00100002;
constexpr DWORD CONTEXT_FULL = CONTEXT_CONTROL | CONTEXT_INTEGER;
struct CONTEXT {
  DWORD ContextFlags;
  DWORD EFlags;
  DWORD64 Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
  DWORD64 R8, R9, R10, R11, R12, R13, R14, R15;
  DWORD64 Rip;
};
using PCONTEXT = CONTEXT*;

struct EXCEPTION_POINTERS {
  PEXCEPTION_RECORD ExceptionRecord;
  PCONTEXT ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

using PVECTORED_EXCEPTION_HANDLER = LONG(NTAPI*)(PEXCEPTION_POINTERS);

// Handlers run in order (`first` non-zero puts the new one first) until one answers
// EXCEPTION_CONTINUE_EXECUTION. Returns a handle for RemoveVectoredExceptionHandler, NULL without memory.
PVOID WINAPI AddVectoredExceptionHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler);
ULONG WINAPI RemoveVectoredExceptionHandler(PVOID handle);

// More than EXCEPTION_MAXIMUM_PARAMETERS parameters are cut to that many. The record's ExceptionAddress is
// the address of RaiseException itself.
void WINAPI RaiseException(DWORD code, DWORD flags, DWORD parameter_count, const ULONG_PTR* parameters);

// Fills the integer registers and the instruction pointer of the caller (frame pointer = the caller's).
void NTAPI RtlCaptureContext(PCONTEXT context);

using _se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* pointers);
// Installs the calling thread's translator and returns the previous one.
_se_translator_function _set_se_translator(_se_translator_function translator);

namespace plx::platform {

using exception_filter = LONG (*)(EXCEPTION_POINTERS* pointers, void* context);

// RaiseException inside a __try whose filter is `filter`: vectored handlers first; when none continued
// execution the filter is asked. Returns what decided: EXCEPTION_CONTINUE_EXECUTION (a handler or the filter
// resumed; for a non-continuable exception the filter's resume is refused and counted as
// EXCEPTION_EXECUTE_HANDLER) or EXCEPTION_EXECUTE_HANDLER (the caller runs its __except block).
// EXCEPTION_CONTINUE_SEARCH from the filter goes on as a plain RaiseException would.
LONG raise_in_frame(DWORD code, DWORD flags, DWORD parameter_count, const ULONG_PTR* parameters,
                    exception_filter filter, void* context);

// Runs `body(context)`; 0 when it returned, else the exception code of the processor fault that ended it
// (EXCEPTION_ILLEGAL_INSTRUCTION, EXCEPTION_ACCESS_VIOLATION, EXCEPTION_DATATYPE_MISALIGNMENT). A fault
// leaves the body at once: it must hold no resources that need releasing (no C++ objects with destructors
// between the fault and `guard_faults`). Nested calls are allowed; the innermost guard of the faulting
// thread catches. Vectored handlers are not asked about faults (they would run inside a signal handler).
// While any guard is active the process's handlers of SIGILL, SIGSEGV and SIGBUS are the guard's; a fault
// outside every guard is passed to the handler that was installed before (or the default action).
DWORD guard_faults(void (*body)(void* context), void* context);

}  // namespace plx::platform
