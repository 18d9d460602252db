// The Kyrn module: the process-wide entry object of the product-instance library. It owns the registry of
// the library's objects, follows the installed-products service's notifications, and once initialised with
// the suite mode schedules the branding refresh ("update_branding") and, while the stored instance is older
// than the product, the branding version update ("Schedule_Branding_Version_Update"); it also maintains the
// stored instance (migration, removal of a document without data).
//
// Threading: any thread. The task bodies run on the task processor; the notification handler on the bus's
// threads. Destruction cancels both tasks and the HTTP client's transfers, then waits for the tasks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/mi/implementations.h"
#include "framework/mi/module_interface.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

struct KyrnModuleInitParams {
  SuiteMode suite_mode = SuiteMode::Standalone;
  branding::Product controlled_by = branding::Product::unknown;
};

class IKyrnModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::kyrn::IKyrnModule";
  static constexpr unsigned interface_version = 1;
  static void on_missing_instance() {}

  virtual void Initialize(const KyrnModuleInitParams& params) = 0;
  virtual IProductInstance& GetProductInstance() = 0;
  virtual void RemoveProductInstance() = 0;
  // plx::exceptions::error 50 in a controlled product; KyrnError 1168 "No Kyrn Data Available" without one.
  virtual std::shared_ptr<IProductInstanceData> GetInstallerProductInstanceData() = 0;
};

// Whether a stored "pi_version" is lower than the product's version: both read as four 16-bit parts, missing
// or unreadable parts 0.
bool IsVersionLower(const std::string& stored, const std::string& current);

// The refresh schedule: the first run (100-ns ticks since 1970) and the period (microseconds) for a last run
// in seconds since 1970 and an interval in days, saturated at the 64-bit limits; an interval of 0 or
// 2147483647 runs once (the largest period).
struct RefreshSchedule {
  std::int64_t first_run = 0;
  std::int64_t period = 0;
};
RefreshSchedule ComputeRefreshSchedule(std::int64_t last_run_seconds, std::int32_t interval_days);

namespace detail {

class KyrnModule final : public mi::Module<IKyrnModule> {
 public:
  static constexpr unsigned longevity = 201019;

  KyrnModule() : KyrnModule(ObjectInstancesConfig{}) {}
  explicit KyrnModule(const ObjectInstancesConfig& config);
  ~KyrnModule() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::kyrn::detail::KyrnModule"; }

  virtual IObjectInstances& GetObjectInstances() { return instances_; }
  void Initialize(const KyrnModuleInitParams& params) override;
  IProductInstance& GetProductInstance() override { return instances_.GetProductInstance(); }
  void RemoveProductInstance() override;
  std::shared_ptr<IProductInstanceData> GetInstallerProductInstanceData() override;

 private:
  bool RefreshTask();
  bool VersionUpdateTask();
  bool IsBrandingUpdateRequired();
  void ScheduleBrandingVersionUpdateTask();
  void MigrateBrandingStorages();
  void CleanInvalidAppPii();
  void ProcessLumicGlobalNotification(const Json::Value& event);

  ObjectInstances instances_;
  std::optional<tasklib::task<bool>> refresh_task_;
  std::optional<tasklib::task<bool>> version_task_;
  adapters::Cookie notification_registration_;
};

}  // namespace detail

struct KyrnLibraryDescriptor {
  static constexpr const char* name = "kyrn.dll";
};

// The module compiled into the engine (lifetime singleton of longevity 201019); "kyrn.dll" is never loaded.
std::shared_ptr<IKyrnModule> AcquireKyrnModule();
using KyrnModuleInterface = mi::ModuleInterface<IKyrnModule, &AcquireKyrnModule, KyrnLibraryDescriptor>;

}  // namespace plx::kyrn
