// The process's crash handler: the state behind the crash guard module. It serves dump requests (installed,
// dump limit, duplicate exceptions), writes minidumps in-process through the system's MiniDumpWriteDump with
// smaller types as fall-backs, starts the suite's dump tool for a dump from outside, writes live kernel dumps
// and tells the self-protection driver about a crashed process; it may leave the crash dumps to the suite's
// dumper service attached as debugger. All log lines carry the tag "crashguard".
//
// Threading: dumps from any thread, serialised by the dump lock (a crashed thread waits for the dump tool);
// the dump limit is an atomic counter outside it. Install, Uninstall and the setters run on the program's
// main thread. The two signals are emitted on the thread that wrote the dump.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "guard/crashguard/crash_signal.h"
#include "guard/crashguard/dumps/dump_forms.h"
#include "guard/crashguard/dumps/dumper_service.h"
#include "guard/crashguard/hooks/global_exception_handler.h"
#include "platform/processes/dbghelp.h"
#include "platform/processes/structured_exceptions.h"

namespace plx::crashguard {

class CrashHandler {
 public:
  // `owner` is the module the process watcher dumps through.
  CrashHandler(ICrashGuardModule& owner, CrashSignal& dump_created, CrashSignal& crash_notified);
  ~CrashHandler();
  CrashHandler(const CrashHandler&) = delete;
  CrashHandler& operator=(const CrashHandler&) = delete;

  // The handler install: 0 with a dump tool, 1 with in-process dumps only, 2 when already installed, 3 for a
  // dump folder that is no directory, 5 when the exception hooks could not be installed.
  DWORD Install(const std::wstring& dump_folder, const std::wstring& dumper_path, std::uint32_t flags,
                std::int32_t maximum_dumps);
  // False when the handler was not installed.
  bool Uninstall();
  bool IsInstalled() const { return installed_; }

  void SetDumpFolder(const std::wstring& folder);
  // An executable, or its folder (then "Dumvor.exe" in it).
  void SetProcessDumperPath(const std::wstring& path);
  std::int32_t SetFullDumpFraction(std::int32_t fraction);
  void DisableSettings();
  // The unhandled-exception filter marks the handler crashed: later dumps send the crash notice.
  void SetCrashed() { crashed_ = true; }
  bool crashed() const { return crashed_; }
  bool dump_out_of_memory_throws() const { return dump_out_of_memory_throws_; }
  const std::wstring& process_dumper_path() const { return process_dumper_path_; }
  const void* control_routine() const { return global_.control_routine(); }
  // The dumper service attached as debugger and still debugging: it writes the crash dumps.
  bool DebuggerHandlesCrashes() const { return dumper_service_.HandlesCrashes(); }
  bool debugger_attached() const { return dumper_service_.attached(); }
  GlobalExceptionHandler& global() { return global_; }

  // The dump request of the exception handlers: the dump tool first, in-process when it fails.
  DWORD DumpRequest(EXCEPTION_POINTERS* pointers, bool counted, const wchar_t* cause, std::uint32_t flags,
                    DWORD process_id);
  // A dump written by this process.
  DWORD InProcessDump(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause,
                      std::uint32_t flags, DWORD process_id);
  // A dump written by the dump tool (`dumper` null: the configured one).
  DWORD DumperProcessDump(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause,
                          std::uint32_t flags, const wchar_t* dumper, DWORD process_id);
  // A live kernel dump of the system.
  DWORD KernelDump(const wchar_t* file_name, bool every_time);

 private:
  std::wstring DumpPath(const wchar_t* file_name, std::uint32_t flags);
  std::wstring Comment(const wchar_t* cause);
  DWORD WriteMinidump(const std::wstring& path, EXCEPTION_POINTERS* pointers, const std::wstring& comment,
                      std::uint32_t level, DWORD process_id);
  void CrashNotice(DWORD process_id);
  std::wstring ResolveDumper(const std::wstring& path) const;
  void ReadSettings();
  DumperServiceParameters ServiceParameters();

  CrashSignal& dump_created_;
  CrashSignal& crash_notified_;
  GlobalExceptionHandler global_;
  bool first_chance_settings_disabled_ = false;
  bool installed_ = false;
  std::atomic<bool> crashed_{false};
  std::int32_t full_dump_fraction_ = 256;
  bool dump_out_of_memory_throws_ = false;
  bool settings_disabled_ = false;
  std::atomic<std::int32_t> dumps_left_{0};
  std::int32_t random_value_ = 0;
  std::wstring process_dumper_path_;
  std::wstring dump_folder_;
  std::wstring program_version_;
  HMODULE dbghelp_ = nullptr;
  MINIDUMPWRITEDUMP mini_dump_write_dump_ = nullptr;
  std::recursive_mutex dump_lock_;
  std::optional<CONTEXT> last_dumped_context_;
  DumperServiceClient dumper_service_;
};

}  // namespace plx::crashguard
