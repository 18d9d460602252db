// The network-time module: a clock that setting the local clock does not move. It asks the servers of
// "NtpHostNames" for the time, keeps the chosen sample with the steady reading taken with it, and answers
// with that time advanced by the steady clock (the machine's performance counter). It synchronises by itself
// when the connectivity service reports Internet connectivity before any synchronisation succeeded, and
// broadcasts "app.utils.ntpTime.updated" after each network synchronisation.
//
// Threading: get_time, get_unix_time and synchronize from any thread. Synchronisations run on the task
// processor, one at a time; the time pair is written under an exclusive lock and read under a shared one. The
// connectivity reaction runs on the bus's handler thread and never waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>

#include "framework/mi/implementations.h"
#include "framework/mi/module_interface.h"
#include "remote/corvil/network_connectivity.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/critical_section.h"

namespace plx::settings {
class ISettings;
class ISettingsModule;
}  // namespace plx::settings

namespace plx::ntp_time {

class INtpTimeModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::ntp_time::INtpTimeModule";
  static constexpr unsigned interface_version = 1;
  static void on_missing_instance() {}

  // 100-ns units since 1970. plx::exceptions::error 1398 before any synchronisation when `synchronizeIfNeeded`
  // is false, or outside 2020-01-01 … 2036-01-01; with it true, the failure of the synchronisation it waits for.
  virtual std::int64_t get_time(bool synchronizeIfNeeded) = 0;
  // get_time in whole seconds.
  virtual std::int64_t get_unix_time(bool synchronizeIfNeeded) = 0;
  // Starts a synchronisation (or joins the running one); unless asynchronous, waits and rethrows its failure.
  virtual void synchronize(bool asynchronous) = 0;
};

namespace detail {

// What the module reads its setting from: null for the process's settings module.
struct NtpTimeConfig {
  settings::ISettings* settings = nullptr;  // not owned, outliving the module
};

class NtpTimeModule final : public mi::Module<INtpTimeModule> {
 public:
  static constexpr unsigned longevity = 201017;

  NtpTimeModule() : NtpTimeModule(NtpTimeConfig{}) {}
  explicit NtpTimeModule(const NtpTimeConfig& config);
  ~NtpTimeModule() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::ntp_time::detail::NtpTimeModule"; }

  std::int64_t get_time(bool synchronizeIfNeeded) override;
  std::int64_t get_unix_time(bool synchronizeIfNeeded) override;
  void synchronize(bool asynchronous) override;

 private:
  void Synchronization();
  void OnConnectivity(nixo::connectivity_e level);
  // Drops the ended task, marking its failure seen (nobody else asks for it).
  void DropCurrent();

  std::shared_ptr<settings::ISettingsModule> settings_module_;
  settings::ISettings* settings_;
  threading::critical_section start_lock_;
  std::optional<tasklib::task<void>> current_;
  std::int64_t steady_at_sync_ = 0;
  std::atomic<std::int64_t> synchronized_time_{0};
  std::shared_mutex time_lock_;
  tasklib::task_container tasks_{"ntp_time"};
  std::unique_ptr<NetworkConnectivity> connectivity_;
};

struct NtpTimeLibraryDescriptor {
  static constexpr const char* name = "chronel.dll";
};

// The module compiled into the engine (lifetime singleton of longevity 201017); "chronel.dll" is never loaded.
std::shared_ptr<INtpTimeModule> AcquireNtpTimeModule();

}  // namespace detail

using NtpTimeModuleInterface =
    mi::ModuleInterface<INtpTimeModule, &detail::AcquireNtpTimeModule, detail::NtpTimeLibraryDescriptor>;

}  // namespace plx::ntp_time
