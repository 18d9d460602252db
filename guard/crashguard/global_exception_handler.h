// GlobalExceptionHandler: the crash guard's place in the process's exception path: the unhandled-exception
// filter that dumps the first crash of the process once (kernel32's SetUnhandledExceptionFilter stubbed
// meanwhile, so that later callers cannot replace it), the vectored handler that dumps selected
// first-chance exceptions, the error mode, and their removal. The filter and the vectored handler find this
// copy's module through its holder, so a copy being destroyed never dumps.
//
// Threading: Install and Uninstall on the program's main thread; the handlers on the faulting thread (the
// filter under the holder's lock, only the first crash dumps).
#pragma once

#include <cstdint>

#include "guard/crashguard/entry_patch.h"
#include "platform/processes/unhandled_filter.h"

namespace plx::crashguard {

class GlobalExceptionHandler {
 public:
  // True when every requested hook is in place.
  bool Install(std::uint32_t flags);
  // False when nothing was installed.
  bool Uninstall();
  const void* control_routine() const { return control_routine_; }

 private:
  UINT previous_error_mode_ = 0;
  bool error_mode_set_ = false;
  PVOID vectored_handler_ = nullptr;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_filter_ = nullptr;
  bool installed_ = false;
  bool filter_installed_ = false;
  // kernel32's SetUnhandledExceptionFilter before its stub: while installed nobody replaces the filter.
  SavedEntry filter_entry_;
  const void* control_routine_ = nullptr;
};

// The handlers themselves, for the tests that call them with records of their own.
LONG WINAPI CrashGuardUnhandledFilter(EXCEPTION_POINTERS* pointers);
LONG NTAPI CrashGuardVectoredHandler(EXCEPTION_POINTERS* pointers);

}  // namespace plx::crashguard
