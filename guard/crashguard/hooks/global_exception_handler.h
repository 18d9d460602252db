// GlobalExceptionHandler: the crash guard's place in the process's exception path: the unhandled-exception
// filter that dumps the first crash of the process once (kernel32's SetUnhandledExceptionFilter stubbed
// meanwhile, so that later callers cannot replace it), the vectored handler that dumps selected
// first-chance exceptions, the error mode, the process watcher (its own, or one another copy published),
// and their removal. The filter and the vectored handler find this
// copy's module through its holder, so a copy being destroyed never dumps.
//
// Threading: Install and Uninstall on the program's main thread; the handlers on the faulting thread (the
// filter under the holder's lock, only the first crash dumps).
#pragma once

#include <cstdint>

#include "guard/crash_guard.h"
#include "guard/crashguard/hooks/entry_patch.h"
#include "guard/crashguard/watcher/process_watcher.h"
#include "platform/processes/unhandled_filter.h"

namespace plx::crashguard {

class GlobalExceptionHandler {
 public:
  // `owner` is the module the watcher dumps through (none: no watcher can start).
  explicit GlobalExceptionHandler(ICrashGuardModule* owner = nullptr) : watcher_(owner) {}

  // True when every requested hook is in place (the watcher among them when the flags ask for it).
  bool Install(std::uint32_t flags);
  // False when nothing was installed.
  bool Uninstall();
  const void* control_routine() const { return control_routine_; }
  // The watcher the tracking goes to: the one published by another copy at install, else this one's own
  // while its thread runs; null otherwise.
  IProcessWatcher* ActiveWatcher();
  ProcessWatcher& watcher() { return watcher_; }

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
  IProcessWatcher* shared_watcher_ = nullptr;
  ProcessWatcher watcher_;
};

// The handlers themselves, for the tests that call them with records of their own.
LONG WINAPI CrashGuardUnhandledFilter(EXCEPTION_POINTERS* pointers);
LONG NTAPI CrashGuardVectoredHandler(EXCEPTION_POINTERS* pointers);

}  // namespace plx::crashguard
