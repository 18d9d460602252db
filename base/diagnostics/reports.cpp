#include "base/diagnostics/reports.h"

#include <cstring>

namespace plx::exceptions::dump {
namespace {

LONG resume_execution(EXCEPTION_POINTERS*, void*) { return EXCEPTION_CONTINUE_EXECUTION; }

// Fills [0] length and [1] message; returns the message bit.
DWORD put_message(const char* message, ULONG_PTR* parameters) {
  parameters[0] = message != nullptr ? std::strlen(message) : 0;
  parameters[1] = reinterpret_cast<ULONG_PTR>(message);
  return message != nullptr ? report_has_message : 0;
}

void raise(DWORD flag_bits, kind dump_kind, DWORD count, const ULONG_PTR* parameters) {
  const DWORD code = report_code_family | flag_bits | static_cast<DWORD>(dump_kind);
  plx::platform::raise_in_frame(code, 0, count, parameters, &resume_execution, nullptr);
}

}  // namespace

void raise_report(const char* message, ULONG_PTR value, kind dump_kind) noexcept {
  ULONG_PTR parameters[4] = {};
  DWORD bits = put_message(message, parameters);
  parameters[3] = value;
  if (value != 0) bits |= report_has_value;
  raise(bits, dump_kind, 4, parameters);
}

void raise_report_with_exception_pointers(const char* message, EXCEPTION_POINTERS* pointers, kind dump_kind,
                                          ULONG_PTR value) noexcept {
  ULONG_PTR parameters[4] = {};
  DWORD bits = put_message(message, parameters) | report_has_exception_pointers;
  parameters[2] = reinterpret_cast<ULONG_PTR>(pointers);
  parameters[3] = value;
  if (value != 0) bits |= report_has_value;
  raise(bits, dump_kind, 4, parameters);
}

void raise_report_with_context(const char* message, ULONG_PTR value, const CONTEXT& context,
                               kind dump_kind) noexcept {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = report_code_family;
  record.ExceptionFlags = 0;
  record.ExceptionRecord = nullptr;
  record.ExceptionAddress = reinterpret_cast<PVOID>(&RaiseException);
  record.NumberParameters = 0;
  CONTEXT copy = context;
  EXCEPTION_POINTERS pointers{&record, &copy};
  raise_report_with_exception_pointers(message, &pointers, dump_kind, value);
}

void raise_report_with_code(const char* message, kind dump_kind, ULONG_PTR number) noexcept {
  ULONG_PTR parameters[5] = {};
  const DWORD bits = put_message(message, parameters);
  parameters[4] = number;
  raise(bits, dump_kind, 5, parameters);
}

void standard(const std::exception& exception, const CONTEXT& context) noexcept {
  raise_report_with_context(exception.what(), reinterpret_cast<ULONG_PTR>(&exception), context, kind::standard);
}

void stack_this_thread(const std::exception& exception, const CONTEXT& context) noexcept {
  raise_report_with_context(exception.what(), reinterpret_cast<ULONG_PTR>(&exception), context,
                            kind::stack_this_thread);
}

}  // namespace plx::exceptions::dump
