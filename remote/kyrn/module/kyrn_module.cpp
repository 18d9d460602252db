/*
 * Runs the upkeep of the stored branding instance. Initialize sets the suite mode, schedules the
 * periodic refresh, repairs the stored document and, when that document's version is behind the
 * product's, schedules a second task that refreshes until the versions agree. Both tasks, the
 * notification handler and the public methods work on the one registry in instances_, whose mutex
 * guards the task handles when they are stored. The tasks and the handler hold a plain pointer to
 * the module, so the destructor has to detach and finish them before the members go away.
 */
#include "remote/kyrn/module/kyrn_module.h"

#include <cstdio>
#include <limits>
#include <mutex>

#include "framework/mi/module_wrapper.h"
#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "products/lumic/product_records.h"
#include "remote/kyrn/json_members.h"
#include "remote/kyrn/notification.h"
#include "remote/kyrn/registry/task_scheduler.h"
#include "tasks/cancel/this_task.h"

namespace plx::kyrn {

namespace {

constexpr const char* k_tag = "kyrn_modul";
constexpr const char* k_source = "5E81C2B4";
log::LogSite Site(int line) { return log::LogSite(k_tag, k_source, line); }

// The pxcfg values are state that this module writes back, the pxdef values are only read.
constexpr const wchar_t* k_interval_path = L"pxdef://config/BrandingData/RefreshIntervalInDays";
constexpr const wchar_t* k_last_run_path = L"pxcfg://settings/BrandingData/RefreshTaskLastRun";
constexpr const wchar_t* k_update_enabled_path = L"pxdef://config/BrandingData/UpdateEnabled";
constexpr const wchar_t* k_migrated_path = L"pxcfg://settings/Kyrn/SecureStorageMigrated";
constexpr std::int64_t k_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t k_min = std::numeric_limits<std::int64_t>::min();

// A sum overflows only when both operands have the same sign, so the sign of b alone tells which
// limit was passed.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? k_max : k_min;
  return sum;
}

// An overflowing product has no zero operand, so differing signs mean the lower limit and equal
// signs the upper.
std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return (a < 0) != (b < 0) ? k_min : k_max;
  return product;
}

// sscanf stops at the first part it cannot read and leaves the rest at the zeros set before:
// "21.3" gives 21, 3, 0, 0.
void VersionParts(const std::string& text, unsigned short (&parts)[4]) {
  parts[0] = parts[1] = parts[2] = parts[3] = 0;
  std::sscanf(text.c_str(), "%hu.%hu.%hu.%hu", &parts[0], &parts[1], &parts[2], &parts[3]);
}

// UnixTicksNow counts 100-ns ticks, 10,000,000 to the second.
std::int64_t NowSeconds() { return UnixTicksNow() / 10000000; }

struct module_config {
  static constexpr unsigned longevity = detail::KyrnModule::longevity;
};

}  // namespace

bool IsVersionLower(const std::string& stored, const std::string& current) {
  unsigned short a[4];
  unsigned short b[4];
  VersionParts(stored, a);
  VersionParts(current, b);
  for (int i = 0; i < 4; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

RefreshSchedule ComputeRefreshSchedule(std::int64_t last_run_seconds, std::int32_t interval_days) {
  RefreshSchedule schedule;
  // With a last run at 1,700,000,000 s and 7 days, the first run is 17,000,000,000,000,000 +
  // 6,048,000,000,000,000 = 23,048,000,000,000,000 ticks and the period 604,800,000,000
  // microseconds. The two results use different units, hence the different day factors. An
  // interval of 2147483647 days overflows the multiplication, so the first run is then pinned near
  // or at the 64-bit maximum.
  schedule.first_run =
      SaturatingAdd(SaturatingMultiply(last_run_seconds, 10000000), SaturatingMultiply(interval_days, 864000000000));
  // No repetition for the largest interval and, rather than a task that repeats without pause, for 0.
  schedule.period = interval_days == std::numeric_limits<std::int32_t>::max() || interval_days == 0
                        ? k_max
                        : SaturatingMultiply(interval_days, 86400000000);
  return schedule;
}

namespace detail {

KyrnModule::KyrnModule(const ObjectInstancesConfig& config) : instances_(config) {
  notification_registration_ = instances_.GetEventRouting().AddJsonEventHandler(
      "rpc_adhoc", "lumic.global.notification",
      [this](const Json::Value& event, const adapters::RoutingParameters&) { ProcessLumicGlobalNotification(event); });
}

KyrnModule::~KyrnModule() {
  // The registration goes first, since its handler reaches instances_ through the captured
  // pointer.
  notification_registration_.reset();
  // Both tasks are cancelled before either is waited for, so that they wind down at the same time.
  // An empty optional means the task was not scheduled.
  for (std::optional<tasklib::task<bool>>* task : {&refresh_task_, &version_task_}) {
    if (*task) (*task)->cancel();
  }
  // Before the waits: a task's transfer does not follow the task's cancellation, and a stalled download would
  // hold the exit for the client's time limit and its retry.
  instances_.GetHttp().CancelAll();
  for (std::optional<tasklib::task<bool>>* task : {&refresh_task_, &version_task_}) {
    if (*task) (*task)->wait_for(threading::infinite);
  }
}

void KyrnModule::Initialize(const KyrnModuleInitParams& params) {
  ISuiteSupport& suite = instances_.GetSuiteSupport();
  suite.InitSuiteMode(params.suite_mode, params.controlled_by);
  instances_.GetProductInstance().Initialize();
  const bool is_suite = instances_.GetInternalSettings().IsSuite();
  // In a suite only the controlling product goes on; the others have their mode and product
  // instance set up but get no tasks and no storage upkeep.
  if (is_suite && params.suite_mode != SuiteMode::Controlling) return;
  settings::ISettings& settings = instances_.GetSettings();
  if (suite.GetSuiteMode() != SuiteMode::Controlled) {
    std::int32_t interval = 7;
    settings.GetPropertyOrDefaultInt32(k_interval_path, &interval);
    // The install time stands in for the last run before the setting is read, so a fresh product
    // counts its first interval from installation.
    std::int64_t last_run = lumic::get_product_install_time(instances_.GetBrandingLib().GetThisProductId());
    settings.GetPropertyOrDefaultInt64(k_last_run_path, &last_run);
    const RefreshSchedule schedule = ComputeRefreshSchedule(last_run, interval);
    tasklib::task<bool> task = instances_.GetTaskScheduler().Schedule(
        "update_branding", [this] { return RefreshTask(); }, schedule.first_run, schedule.period, -1, 0);
    {
      // The lock covers only the store of the handle; scheduling happens outside it.
      const std::lock_guard lock(instances_.GetMutex());
      refresh_task_ = std::move(task);
    }
    // Outside a suite the migration comes before the clean-up. A controlled product outside a
    // suite gets the clean-up alone.
    if (!is_suite) {
      MigrateBrandingStorages();
      CleanInvalidAppPii();
    }
  } else if (!is_suite) {
    CleanInvalidAppPii();
  }
  // Comes last because it reads the document that the steps above may have rewritten or removed.
  if (IsBrandingUpdateRequired()) ScheduleBrandingVersionUpdateTask();
}

// Gives false when updates are disabled or the task is cancelled. A refresh that throws is logged
// and still gives true.
bool KyrnModule::RefreshTask() {
  log::Debug(Site(__LINE__), "Inside branding refresh task");
  bool result = true;
  try {
    std::int32_t enabled = 0;
    instances_.GetSettings().GetPropertyOrDefaultInt32(k_update_enabled_path, &enabled);
    log::Info(Site(__LINE__), "Branding Data Update Enabled: {}", enabled);
    if (enabled == 0) {
      result = false;
    } else if (tasklib::this_task::is_cancelled()) {
      log::Error(Site(__LINE__), "task is cancelled");
      return false;
    } else {
      instances_.GetProductInstance().RefreshProductInstance();
    }
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "{}", e.what());
  }
  // Reached after a success, a failure and a disabled update alike, but not after a cancellation.
  // The time is in seconds, the unit ComputeRefreshSchedule takes at the next start.
  const std::int32_t code = instances_.GetSettings().SetPropertyInt64(k_last_run_path, NowSeconds());
  if (code != 0) log::Error(Site(__LINE__), "failed to update branding data refresh task last run: {}", code);
  return result;
}

void KyrnModule::ScheduleBrandingVersionUpdateTask() {
  // The first run is 1,200,000,000 ticks, or 120 seconds, from now, and the period is 300,000,000
  // microseconds, or 5 minutes.
  tasklib::task<bool> task = instances_.GetTaskScheduler().Schedule(
      "Schedule_Branding_Version_Update", [this] { return VersionUpdateTask(); }, UnixTicksNow() + 1200000000,
      300000000, -1, 0);
  const std::lock_guard lock(instances_.GetMutex());
  version_task_ = std::move(task);
}

bool KyrnModule::VersionUpdateTask() {
  log::Info(Site(__LINE__), "inside branding version update task");
  if (tasklib::this_task::is_cancelled()) {
    log::Info(Site(__LINE__), "task is canceled");
    return false;
  }
  try {
    instances_.GetProductInstance().RefreshProductInstance();
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "{}", e.what());
  }
  // Evaluated after the refresh, even one that threw, so the result tells whether the stored
  // version is still behind.
  return IsBrandingUpdateRequired();
}

bool KyrnModule::IsBrandingUpdateRequired() {
  try {
    const Json::Value document = instances_.GetProductInstanceStorage().GetThis()->GetInstanceJson();
    // Without a stored instance there is nothing to bring up to date.
    if (document.isNull()) return false;
    const Json::Value* member = JsonMember(document, {"pi_version"});
    const std::string stored = member && member->isString() ? member->asString() : std::string();
    const std::string current =
        strings::ToUtf8(instances_.GetBrandingProductInfo().GetVersionText(VersionTextFormat::Full));
    if (!IsVersionLower(stored, current)) return false;
    log::Info(Site(__LINE__), "Branding update required. stored version: {}, current product version: {}", stored,
              current);
    return true;
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), e, "Branding Update Check Failed");
    // A check that fails counts as an update being required, so an unreadable document leads to a
    // refresh.
    return true;
  }
}

void KyrnModule::MigrateBrandingStorages() {
  try {
    settings::ISettings& settings = instances_.GetSettings();
    std::int32_t migrated = 0;
    settings.GetPropertyOrDefaultInt32(k_migrated_path, &migrated);
    if (migrated != 0) {
      log::Info(Site(__LINE__), "branding storages already migrated");
      return;
    }
    IProductInstanceStorage& storage = instances_.GetProductInstanceStorage();
    const Json::Value document = storage.GetThis()->GetInstanceJson();
    // Migrates by reading the document and saving it again through the same storage.
    if (!document.isNull()) storage.SaveThis(document);
    // Set only after the save, and also when there was no document. If reading or saving throws,
    // the flag stays unset and the next Initialize tries again.
    const std::int32_t code = settings.SetPropertyInt32(k_migrated_path, 1);
    if (code != 0) log::Error(Site(__LINE__), "failed to record the branding storages migration: {}", code);
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), e, "failed to migrate branding storages");
  }
}

void KyrnModule::CleanInvalidAppPii() {
  try {
    IProductInstanceStorage& storage = instances_.GetProductInstanceStorage();
    const Json::Value document = storage.GetThis()->GetInstanceJson();
    // Only an object with a version but no "pi_data" is removed. The object test comes first
    // because isMember may be called only on an object or null.
    if (!document.isObject() || !document.isMember("pi_version") || document.isMember("pi_data")) return;
    storage.SaveThis(Json::Value());
    log::Info(Site(__LINE__), "Invalid Pii data removed");
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), e, "failed to clean invalid app pii");
  }
}

void KyrnModule::RemoveProductInstance() {
  if (instances_.GetSuiteSupport().GetSuiteMode() == SuiteMode::Controlled) {
    log::Error(Site(__LINE__), "RemoveProductInstance called in controlled product");
    return;
  }
  // Held to the end, so the file deletions and the clearing of the storage happen under one lock.
  const std::lock_guard lock(instances_.GetMutex());
  try {
    const std::shared_ptr<IProductInstanceDataInternal> data = instances_.GetProductInstanceStorage().GetThis();
    const std::shared_ptr<files::IFilesWrapper> files = instances_.GetFilesWrapper();
    // The files go first, since their paths are found through the stored document that is cleared
    // below. If a deletion throws, the document is kept.
    if (!data->GetInstanceJson().isNull()) {
      if (data->IsModular()) {
        for (const auto& module : data->GetAppModules()) {
          // A null module gives an empty path and is skipped like one without a policy file.
          const std::wstring path = module ? module->GetPolicyFilePath() : std::wstring();
          if (!path.empty()) files->delete_file(path, 1);
        }
      } else {
        for (const auto& [name, node] : data->GetCoreBranding()) {
          const std::optional<std::wstring> location = node ? node->GetFileLocation() : std::nullopt;
          if (location) files->delete_file(*location, 1);
        }
      }
    }
    instances_.GetProductInstanceStorage().SaveThis(Json::Value());
    instances_.GetProductInstance().UpdateCobrandingGuiResources();
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), e, "RemoveProductInstance failed");
  }
}

// Reads the installer's storage, not the one the refresh and clean-up work on, and throws instead
// of returning data whose document is null.
std::shared_ptr<IProductInstanceData> KyrnModule::GetInstallerProductInstanceData() {
  if (instances_.GetSuiteSupport().GetSuiteMode() == SuiteMode::Controlled) {
    throw plx::exceptions::error(50, "InstallerProductInstanceData requested in controlled product");
  }
  std::shared_ptr<IProductInstanceDataInternal> data = instances_.GetInstallerProductInstanceStorage().GetThis();
  if (data->GetInstanceJson().isNull()) throw exceptions::KyrnError(1168, "No Kyrn Data Available");
  return data;
}

void KyrnModule::ProcessLumicGlobalNotification(const Json::Value& event) {
  try {
    const lumic::Notification notification = lumic::FromJson(event);
    // Only a finished operation clears the caches, whatever its result code. A malformed event
    // throws in FromJson, is logged below and leaves the caches as they are.
    if (lumic::ParseNotificationState(notification.state) != lumic::NotificationState::Finished) return;
    instances_.GetPaths().ClearCaches();
    instances_.GetProductInstalled().ClearCache();
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), e, "Failed to process lumic global notification");
  }
}

}  // namespace detail

std::shared_ptr<IKyrnModule> AcquireKyrnModule() {
  return mi::ModuleWrapper<detail::KyrnModule, IKyrnModule, module_config>::Acquire();
}

}  // namespace plx::kyrn
