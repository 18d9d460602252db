// Diagnostic reports: software exceptions of the code family 0xCEDE0000 raised at spots that should never be
// reached but must not stop the program. A report is raised as continuable and resumed at once by a local
// filter, so the raising call returns normally; only first-chance observers (the crash guard's vectored
// handler, a debugger) see it and may take a dump with the message and context it carries.
//
// Code of a report: 0xCEDE in the upper 16 bits, then
//   bit 10: parameter 2 holds exception pointers (a record and a processor context),
//   bit 9:  parameter 3 holds the address of the object that caused the report (the value),
//   bit 8:  parameters 0 and 1 hold a message (length in bytes without the terminator, UTF-8 text),
//   bits 7-0: the dump kind asked for.
// The ordinary form has four parameters; the form with a number has five ([4] = the number, never bit 9).
//
// Thread safety: reports may be raised from any thread; observers run on the raising thread. The message
// and context only need to live for the call.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/processes/structured_exceptions.h"

namespace plx::exceptions::dump {

// The dump kinds this library asks for; an observer may know further ones.
enum class kind : std::uint8_t {
  stack_this_thread = 1,  // logic failures
  standard = 3,           // fatal errors and every spot that should never be reached
};

constexpr DWORD report_code_family = 0xCEDE0000;
constexpr DWORD report_family_mask = 0xFFFF0000;
constexpr DWORD report_has_exception_pointers = 0x400;
constexpr DWORD report_has_value = 0x200;
constexpr DWORD report_has_message = 0x100;
constexpr DWORD report_kind_mask = 0xFF;

// Four parameters: bit 8 when `message` is not null, bit 9 when `value` is not zero.
void raise_report(const char* message, ULONG_PTR value, kind dump_kind) noexcept;
inline void raise_report(const char* message, kind dump_kind) noexcept { raise_report(message, 0, dump_kind); }
// The value is the address of the object that caused the report (a caught exception, a handle record).
template <class T>
void raise_report(const char* message, const T* object, kind dump_kind) noexcept {
  raise_report(message, reinterpret_cast<ULONG_PTR>(object), dump_kind);
}

// Always bit 10, with `pointers` as parameter 2.
void raise_report_with_exception_pointers(const char* message, EXCEPTION_POINTERS* pointers, kind dump_kind,
                                          ULONG_PTR value) noexcept;

// Reports `context` with a record of its own: code 0xCEDE0000, flags 0, no chained record, no parameters,
// exception address = RaiseException.
void raise_report_with_context(const char* message, ULONG_PTR value, const CONTEXT& context,
                               kind dump_kind) noexcept;

// Five parameters: [0] length, [1] message, [2] 0, [3] 0, [4] `number` (for example a Windows error code).
void raise_report_with_code(const char* message, kind dump_kind, ULONG_PTR number) noexcept;

// The processor context of a caller further up the stack: the context of this call, then `frames` - 2 steps
// up the frame-pointer chain (none for fewer than 3). The walk stops early at a null frame pointer, at a
// frame whose saved pointer and return address are both zero, or at memory that cannot be read; only the
// frame and instruction pointers change.
CONTEXT capture_context(unsigned frames) noexcept;

// Report of an exception with its context: message = what(), value = the exception's address, with bit 10
// and dump kind standard (3) or stack_this_thread (1). The dump functions of the dumper exceptions.
void standard(const std::exception& exception, const CONTEXT& context) noexcept;
void stack_this_thread(const std::exception& exception, const CONTEXT& context) noexcept;

}  // namespace plx::exceptions::dump
