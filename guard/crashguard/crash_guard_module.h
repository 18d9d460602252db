// CrashGuardModule: this copy's implementation of ICrashGuardModule over its CrashHandler, and the
// process-wide ownership protocol: the first copy that installs successfully owns the hooks and writes its
// module's base address into the environment variable "CrashHandlerInstalled-<pid>"; another copy installs
// its handler for manual dumps only, and only the owner's Uninstall removes the hooks.
//
// Threading: Install and Uninstall on the program's main thread (the install count is not locked); dumps from
// any thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "framework/mi/implementations.h"
#include "guard/crash_guard.h"
#include "guard/crashguard/dumps/crash_handler.h"
#include "guard/crashguard/crash_signal.h"

namespace plx::crashguard {

class CrashGuardModule final : public mi::Module<ICrashGuardModule> {
 public:
  CrashGuardModule();
  ~CrashGuardModule() override;

  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return "plx::crashguard::CrashGuardModule"; }

  DWORD Install(const std::wstring& dump_folder, std::uint32_t flags, std::int32_t maximum_dumps) override;
  DWORD Install(const std::wstring& dump_folder, const std::wstring& process_dumper_path, std::uint32_t flags,
                std::int32_t maximum_dumps) override;
  bool Uninstall() override;
  bool IsInstalled() override { return handler_.IsInstalled(); }
  void SetDumpFolder(const std::wstring& folder) override { handler_.SetDumpFolder(folder); }
  void SetProcessDumperPath(const std::wstring& path) override { handler_.SetProcessDumperPath(path); }
  std::int32_t SetFullDumpFraction(std::int32_t fraction) override { return handler_.SetFullDumpFraction(fraction); }
  std::unique_ptr<CrashGuardCallback> ConnectDumpCreated(std::function<void()> callback) override;
  std::unique_ptr<CrashGuardCallback> ConnectCrashNotified(std::function<void()> callback) override;
  DWORD WriteDump(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause, DWORD process_id,
                  bool uncounted) override;
  DWORD WriteDumpWithDumper(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause,
                            const wchar_t* dumper, DWORD process_id, bool uncounted) override;
  [[noreturn]] void Crash() override;
  HANDLE CrashDelayed(DWORD delay_ms) override;
  DWORD WriteKernelDump(const wchar_t* file_name, bool every_time) override;
  DWORD TrackThreadWait(bool entering, DWORD thread_id) override;
  DWORD TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id) override;
  void DisableSettings() override { handler_.DisableSettings(); }

  CrashHandler& handler() { return handler_; }

 private:
  std::int32_t install_count_ = 0;
  CrashSignal dump_created_;
  CrashSignal crash_notified_;
  CrashHandler handler_;
};

// "CrashHandlerInstalled-" and this process's id in decimal.
std::wstring OwnershipVariableName();
// This copy's module base address as the variable holds it: signed decimal of pointer width.
std::wstring OwnModuleText();

}  // namespace plx::crashguard
