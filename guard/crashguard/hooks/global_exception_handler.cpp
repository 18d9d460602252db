#include "guard/crashguard/hooks/global_exception_handler.h"

#include <atomic>
#include <exception>
#include <string>

#include "base/log/front_end.h"
#include "guard/crash_guard.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/dumps/exception_classification.h"
#include "guard/crashguard/global_module_holder.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "system/processes/security/tokens.h"

namespace plx::crashguard {

namespace {

log::LogSite Site(int line) { return CrashSite("2A6F8B51", line); }

constexpr std::size_t kFilterEntryBytes = 8;

std::atomic<bool> g_crash_in_progress{false};
thread_local bool t_in_handler = false;

bool RunningAsService() {
  try {
    return systools::RunningUnderServiceAccount();
  } catch (const std::exception&) {
    log::Error(Site(__LINE__), "Failed to detect service account.");
    return false;
  }
}

}  // namespace

bool GlobalExceptionHandler::Install(std::uint32_t flags) {
  bool complete = true;
  if (HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll")) {
    control_routine_ = reinterpret_cast<const void*>(GetProcAddress(kernel32, "CtrlRoutine"));
  }
  if (flags & (CrashGuardInstallFlags::WatchResources | CrashGuardInstallFlags::WatchGuiHang)) {
    try {
      watcher_.Begin(flags);
      installed_ = true;
    } catch (const std::exception& e) {
      log::Error(Site(__LINE__), "Failed to start the process watcher: {}", e.what());
      complete = false;
    }
  } else {
    shared_watcher_ = FindPublishedWatcher();
  }
  if (flags & CrashGuardInstallFlags::UnhandledFilter) {
    if (filter_installed_) {
      log::Error(Site(__LINE__), "Call to InstallGlobalHandler while being already installed.");
      log::Error(Site(__LINE__), "Failed to install global crashhandler.");
      complete = false;
    } else {
      previous_filter_ = SetUnhandledExceptionFilter(&CrashGuardUnhandledFilter);
      filter_installed_ = true;
      installed_ = true;
      // Without a writable entry the filter stays, only unprotected from later callers.
      PatchReturnZero(LocateEntry(L"kernel32.dll", "SetUnhandledExceptionFilter"), kFilterEntryBytes, filter_entry_);
      log::Info(Site(__LINE__), "CrashGuard global exception handler installed");
    }
  }
  if (flags & CrashGuardInstallFlags::VectoredHandler) {
    vectored_handler_ = AddVectoredExceptionHandler(0, &CrashGuardVectoredHandler);
    if (!vectored_handler_) {
      log::Error(Site(__LINE__), "Failed to install vectored handler.");
      complete = false;
    } else {
      installed_ = true;
    }
  }
  if (flags & CrashGuardInstallFlags::NoErrorDialogs) {
    previous_error_mode_ = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    error_mode_set_ = true;
    installed_ = true;
  }
  return complete;
}

bool GlobalExceptionHandler::Uninstall() {
  if (!installed_) return false;
  installed_ = false;
  if (vectored_handler_) {
    if (!RemoveVectoredExceptionHandler(vectored_handler_)) {
      log::Error(Site(__LINE__), "Failed to uninstall vectored handler.");
    }
    vectored_handler_ = nullptr;
  }
  if (filter_installed_) {
    if (filter_entry_.entry) RestoreEntry(filter_entry_);
    SetUnhandledExceptionFilter(previous_filter_);
    filter_installed_ = false;
    log::Info(Site(__LINE__), "CrashGuard global exception handler uninstalled");
  }
  if (error_mode_set_) {
    SetErrorMode(previous_error_mode_);
    error_mode_set_ = false;
  }
  if (watcher_.Running()) watcher_.Stop();
  return true;
}

IProcessWatcher* GlobalExceptionHandler::ActiveWatcher() {
  if (shared_watcher_) return shared_watcher_;
  return watcher_.Running() ? &watcher_ : nullptr;
}

LONG WINAPI CrashGuardUnhandledFilter(EXCEPTION_POINTERS* pointers) {
  GlobalModuleHolder* holder = ThisCopysHolder();
  std::shared_ptr<CrashGuardModule> module;
  if (holder) module = holder->module();
  if (!module) {
    log::Fatal(Site(__LINE__), "Attempted to dump when CrashGuard is being destroyed");
    return EXCEPTION_CONTINUE_SEARCH;
  }
  std::lock_guard<std::recursive_mutex> g(holder->lock());
  CrashHandler& handler = module->handler();
  if (IsHarmlessException(pointers, handler.control_routine())) return EXCEPTION_CONTINUE_EXECUTION;
  bool expected = false;
  if (!g_crash_in_progress.compare_exchange_strong(expected, true)) return EXCEPTION_CONTINUE_SEARCH;
  handler.SetCrashed();
  if (handler.DebuggerHandlesCrashes()) {
    log::Info(Site(__LINE__), "Letting the attached debugger handle the crash.");
  } else {
    handler.DumpRequest(pointers, false, nullptr, 0, GetCurrentProcessId());
  }
  const bool service = RunningAsService();
  const DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
  if (GetSystemMetrics(SM_SHUTTINGDOWN)) {
    log::Info(Site(__LINE__), "Saved a crash when system is shutting down.");
    TerminateProcess(GetCurrentProcess(), code);
  } else if (service) {
    log::Notice(Site(__LINE__), "Terminating process after unhandled exception.");
    TerminateProcess(GetCurrentProcess(), code);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG NTAPI CrashGuardVectoredHandler(EXCEPTION_POINTERS* pointers) {
  asm volatile("cld");
  if (t_in_handler) return EXCEPTION_CONTINUE_SEARCH;
  t_in_handler = true;
  GlobalModuleHolder* holder = ThisCopysHolder();
  std::shared_ptr<CrashGuardModule> module;
  if (holder) module = holder->module();
  if (!module) {
    log::Error(Site(__LINE__), "Processing VectoredExceptionHandler when CrashGuard is being destroyed");
    t_in_handler = false;
    return EXCEPTION_CONTINUE_SEARCH;
  }
  struct Work {
    CrashHandler* handler;
    EXCEPTION_POINTERS* pointers;
  } work{&module->handler(), pointers};
  const DWORD fault = platform::guard_faults(
      [](void* context) {
        auto* w = static_cast<Work*>(context);
        const Classification c = ClassifyFirstChance(w->pointers, w->handler->dump_out_of_memory_throws(),
                                                     w->handler->DebuggerHandlesCrashes());
        if (!c.dump) return;
        const std::wstring cause = L"Cause: VectoredExceptionHandler" + platform::from_utf8(c.text);
        w->handler->DumpRequest(c.pointers, (c.flags & DumpRequestFlags::Uncounted) == 0, cause.c_str(),
                                c.flags | DumpRequestFlags::Manual, GetCurrentProcessId());
      },
      &work);
  if (fault != 0) log::Error(Site(__LINE__), "Failed to extract exception info in VectoredExceptionHandler");
  t_in_handler = false;
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace plx::crashguard
