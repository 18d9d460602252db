// The crash guard as the setup process reaches it: a process-wide module that, once installed, writes a dump
// of the process when it crashes and then calls the crash callback, and writes a dump on request. The module
// is linked in by whoever provides it, through AcquireCrashGuardModule; without one, GetCrashGuardModule
// raises and the process goes on unguarded.
//
// Thread safety: GetCrashGuardModule from any thread; the module's operations from any thread, the crash
// callback on the thread the module chooses after the dump was written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/mi/interfaces.h"
#include "platform/base/types.h"

namespace plx::crashguard {

// What a manual dump writes and where.
struct DumpArguments {
  std::wstring folder;
  std::uint32_t dump_kind_mask = 0;
};

using CrashCallback = std::function<void()>;

class ICrashGuardModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::crashguard::ICrashGuardModule";
  static constexpr unsigned interface_version = mi::unchecked_interface_version;
  // No module: plx::exceptions::error 126 (ERROR_MOD_NOT_FOUND).
  [[noreturn]] static void on_missing_instance();

  // Guards the process from now on: dumps of the kinds in `dump_kind_mask` go to `log_folder`.
  virtual void Install(const std::wstring& log_folder, std::uint32_t dump_kind_mask, std::uint32_t option) = 0;
  // The module owns the callback until it is replaced; an empty one releases it.
  virtual void SetCrashCallback(CrashCallback callback) = 0;
  // A dump of process `process_id` (0: this one) whose cause reads "Cause: Manual dump", or "Cause: Manual
  // dump - <comment>".
  virtual void ManualDump(const DumpArguments& arguments, DWORD process_id,
                          const std::optional<std::wstring>& comment) = 0;
};

namespace detail {
// Defined by the module's provider; absent, there is no module.
[[gnu::weak]] std::shared_ptr<ICrashGuardModule> AcquireCrashGuardModule();
}  // namespace detail

std::shared_ptr<ICrashGuardModule> GetCrashGuardModule();

}  // namespace plx::crashguard
