// The crash guard as the setup process reaches it: a process-wide module that, once installed, writes a dump
// of the process when it crashes and emits its dump-created signal, and writes dumps on request. Each
// deliverable that carries the crash guard has its own copy (guard/crashguard/); the first copy that installs
// owns the process-wide hooks. Without a copy in the process, GetCrashGuardModule raises and the process goes
// on unguarded.
//
// Thread safety: GetCrashGuardModule from any thread; Install, Uninstall and the setters from the program's
// main thread; dumps from any thread; the signals' callbacks run on the thread that wrote the dump.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/mi/interfaces.h"
#include "platform/base/types.h"
#include "platform/processes/structured_exceptions.h"

namespace plx::crashguard {

// The flags argument of Install; other bits have no effect.
namespace CrashGuardInstallFlags {
inline constexpr std::uint32_t UnhandledFilter = 0x001;
inline constexpr std::uint32_t WatchResources = 0x004;
inline constexpr std::uint32_t WatchGuiHang = 0x010;
inline constexpr std::uint32_t AttachDumper = 0x020;
inline constexpr std::uint32_t VectoredHandler = 0x100;
inline constexpr std::uint32_t NoErrorDialogs = 0x200;
inline constexpr std::uint32_t DumpBadAlloc = 0x400;
}  // namespace CrashGuardInstallFlags

// One connection of a callback to a signal of the module; destroying it disconnects the callback. It must be
// destroyed before the module.
class CrashGuardCallback {
 public:
  virtual ~CrashGuardCallback() = default;
};

class ICrashGuardModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::crashguard::ICrashGuardModule";
  static constexpr unsigned interface_version = mi::unchecked_interface_version;
  // No module: plx::exceptions::error 126 (ERROR_MOD_NOT_FOUND).
  [[noreturn]] static void on_missing_instance();

  // Install codes: 0 installed with external dumping, 1 installed with in-process dumps only, 2 another
  // install of this or another copy holds the hooks, 3 no such dump folder, 5 hooks not installed, 6 the
  // process is unloading its libraries.
  virtual DWORD Install(const std::wstring& dump_folder, std::uint32_t flags, std::int32_t maximum_dumps) = 0;
  virtual DWORD Install(const std::wstring& dump_folder, const std::wstring& process_dumper_path,
                        std::uint32_t flags, std::int32_t maximum_dumps) = 0;
  virtual bool Uninstall() = 0;
  virtual bool IsInstalled() = 0;
  virtual void SetDumpFolder(const std::wstring& folder) = 0;
  virtual void SetProcessDumperPath(const std::wstring& path) = 0;
  // Answers the previous fraction.
  virtual std::int32_t SetFullDumpFraction(std::int32_t fraction) = 0;
  virtual std::unique_ptr<CrashGuardCallback> ConnectDumpCreated(std::function<void()> callback) = 0;
  virtual std::unique_ptr<CrashGuardCallback> ConnectCrashNotified(std::function<void()> callback) = 0;
  // Dump result codes: 0 written, 1 fault while dumping, 2 not installed, 4 no dumper or process, 5 no file,
  // 6 every attempt failed, 7 dumper not run, 8 skipped, 9 no dump writer; other values the dump tool's.
  virtual DWORD WriteDump(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause,
                          DWORD process_id, bool uncounted) = 0;
  virtual DWORD WriteDumpWithDumper(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause,
                                    const wchar_t* dumper, DWORD process_id, bool uncounted) = 0;
  [[noreturn]] virtual void Crash() = 0;
  // The thread that crashes the process after the delay.
  virtual HANDLE CrashDelayed(DWORD delay_ms) = 0;
  virtual DWORD WriteKernelDump(const wchar_t* file_name, bool every_time) = 0;
  // 0 without an active process watcher.
  virtual DWORD TrackThreadWait(bool entering, DWORD thread_id) = 0;
  virtual DWORD TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id) = 0;
  // No setting is read at install or for first-chance dumps.
  virtual void DisableSettings() = 0;
};

namespace detail {
// Defined by the module's provider; absent, there is no module.
[[gnu::weak]] std::shared_ptr<ICrashGuardModule> AcquireCrashGuardModule();
}  // namespace detail

std::shared_ptr<ICrashGuardModule> GetCrashGuardModule();

}  // namespace plx::crashguard
