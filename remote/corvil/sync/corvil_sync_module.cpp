// The remote-configuration sync module (see corvil_sync_module.h).
#include "remote/corvil/sync/corvil_sync_module.h"

#include <algorithm>

#include "base/log/front_end.h"
#include "base/root/root_init.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_wrapper.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "remote/corvil/network_connectivity.h"
#include "remote/corvil/sync/corvil_syncer.h"
#include "remote/corvil/sync/json_requests.h"
#include "system/processes/security/tokens.h"

namespace plx::corvilsync {

namespace {

constexpr const char* k_source = "5C4ED101";
constexpr const char* k_not_initialized = "main syncer not initialized";

log::LogSite site(int line) { return log::LogSite("corvsync", k_source, line); }

std::vector<std::wstring> NamesOf(const std::wstring& list) {
  std::vector<std::wstring> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(L',', start);
    const std::size_t end = comma == std::wstring::npos ? list.size() : comma;
    if (end > start) names.push_back(list.substr(start, end - start));
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return names;
}

using shutdown_query = BOOLEAN(NTAPI*)();

// Looked up by name once: ntdll's answer to whether the process is unloading its modules.
bool ProcessUnloading() {
  static const shutdown_query query = reinterpret_cast<shutdown_query>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
  return query && query() != FALSE;
}

// While the process unloads, a thread that held a lock (ended by Windows before the modules detach) never
// releases it: the locks are then neither taken nor released, so that the exit never waits on a dead owner.
class UnlessUnloading {
 public:
  UnlessUnloading(std::shared_mutex& lock, bool exclusive) : exclusive_(exclusive) {
    if (ProcessUnloading()) return;
    exclusive_ ? lock.lock() : lock.lock_shared();
    held_ = &lock;
  }
  ~UnlessUnloading() {
    if (held_) exclusive_ ? held_->unlock() : held_->unlock_shared();
  }
  UnlessUnloading(const UnlessUnloading&) = delete;
  UnlessUnloading& operator=(const UnlessUnloading&) = delete;

 private:
  std::shared_mutex* held_ = nullptr;
  const bool exclusive_;
};

struct module_config {
  static constexpr unsigned longevity = CorvilSyncModule::longevity;
};

}  // namespace

void AppendAbTests(std::wstring& names, const std::wstring& addition) {
  for (const std::wstring& name : NamesOf(addition)) {
    const std::vector<std::wstring> present = NamesOf(names);
    if (std::find(present.begin(), present.end(), name) != present.end()) continue;
    if (!names.empty()) names += L',';
    names += name;
  }
}

CorvilSyncModule::CorvilSyncModule() : connectivity_(std::make_shared<NetworkConnectivity>()) {
  // The module keeps the base library and the layer below it started for as long as it lives.
  root::InitBaseLibrary(1);
  root::InitCore(1);
}

CorvilSyncModule::~CorvilSyncModule() {
  root::InitBaseLibrary(0);
  root::InitCore(0);
  {
    const std::lock_guard<std::mutex> guard(registrationsLock_);
    registrations_.clear();
  }
  {
    const UnlessUnloading guard(secondaryLock_, true);
    secondarySyncers_.clear();
  }
  const UnlessUnloading guard(syncerLock_, true);
  mainSyncer_.reset();
}

template <class Init>
void CorvilSyncModule::ReplaceMainSyncer(std::shared_ptr<log::ILogger> logger, Init init) {
  const UnlessUnloading guard(syncerLock_, true);
  auto fresh = std::make_unique<CorvilSyncer>(true, connectivity_, std::move(logger));
  // The old syncer's handlers go before the new one registers the same paths.
  mainSyncer_.reset();
  mainSyncer_ = std::move(fresh);
  init(*mainSyncer_);
  RegisterAbTestsHandler();
}

void CorvilSyncModule::RegisterAbTestsHandler() {
  const std::lock_guard<std::mutex> guard(registrationsLock_);
  if (!registrations_.empty()) return;
  try {
    if (!systools::RunningUnderServiceAccount()) return;
    registrations_.push_back(RegisterJsonRequestHandler(
        "app.corvil.GetAbTests",
        [this](const Json::Value&) {
          Json::Value answer(Json::objectValue);
          answer["value"] = strings::to_narrow_utf8(GetAbTests());
          return answer;
        },
        std::string(__FILE__) + ":" + std::to_string(__LINE__)));
  } catch (const exceptions::error& e) {
    log::Error(site(__LINE__), e, "Unable to register the A/B tests request");
  }
}

void CorvilSyncModule::InitMainSyncer(const std::wstring& server, const std::wstring& targetFile,
                                      UpdateDoneCallback done, UrlParamsCallback callback,
                                      const http::ProxySettings* proxy, void* context,
                                      std::shared_ptr<log::ILogger> logger, std::int32_t encoding) {
  ReplaceMainSyncer(std::move(logger),
                    [&](CorvilSyncer& s) { s.Init(server, targetFile, encoding, done, callback, proxy, context); });
}

void CorvilSyncModule::InitMainSyncer(const std::wstring& server, const std::wstring& targetFile,
                                      UpdateDoneCallback done, GpbCallback callback, const http::ProxySettings* proxy,
                                      void* context, std::shared_ptr<log::ILogger> logger, std::int32_t encoding) {
  ReplaceMainSyncer(std::move(logger),
                    [&](CorvilSyncer& s) { s.Init(server, targetFile, encoding, done, callback, proxy, context); });
}

void CorvilSyncModule::InitMainSyncerForMervik(const std::wstring& server, const std::wstring& targetFile,
                                               UpdateDoneCallback done, void* context,
                                               std::shared_ptr<log::ILogger> logger) {
  ReplaceMainSyncer(std::move(logger), [&](CorvilSyncer& s) { s.InitForMervik(server, targetFile, done, context); });
}

template <class Init>
std::shared_ptr<ICorvilSyncer> CorvilSyncModule::AddSecondary(std::shared_ptr<log::ILogger> logger, Init init) {
  auto syncer = std::make_shared<CorvilSyncer>(false, connectivity_, std::move(logger));
  init(*syncer);
  {
    const UnlessUnloading guard(secondaryLock_, true);
    secondarySyncers_.push_back(syncer);
  }
  return syncer;
}

std::shared_ptr<ICorvilSyncer> CorvilSyncModule::CreateSyncer(
    const std::wstring& server, const std::wstring& targetFile, UpdateDoneCallback done, UrlParamsCallback callback,
    const http::ProxySettings* proxy, void* context, std::shared_ptr<log::ILogger> logger, std::int32_t encoding) {
  return AddSecondary(std::move(logger),
                      [&](CorvilSyncer& s) { s.Init(server, targetFile, encoding, done, callback, proxy, context); });
}

std::shared_ptr<ICorvilSyncer> CorvilSyncModule::CreateSyncer(const std::wstring& server,
                                                              const std::wstring& targetFile, UpdateDoneCallback done,
                                                              GpbCallback callback, const http::ProxySettings* proxy,
                                                              void* context, std::shared_ptr<log::ILogger> logger,
                                                              std::int32_t encoding) {
  return AddSecondary(std::move(logger),
                      [&](CorvilSyncer& s) { s.Init(server, targetFile, encoding, done, callback, proxy, context); });
}

CorvilSyncer& CorvilSyncModule::MainOrThrow() {
  if (!mainSyncer_) throw exceptions::error(k_not_initialized);
  return *mainSyncer_;
}

void CorvilSyncModule::StartSyncer() {
  const UnlessUnloading guard(syncerLock_, false);
  MainOrThrow().StartSyncer();
}

void CorvilSyncModule::StopSyncer() {
  const UnlessUnloading guard(syncerLock_, false);
  if (mainSyncer_) mainSyncer_->StopSyncer();
}

bool CorvilSyncModule::ShouldUpdateConfig() {
  const UnlessUnloading guard(syncerLock_, false);
  return MainOrThrow().ShouldUpdateConfig();
}

bool CorvilSyncModule::UpdateNow(bool fromMervik, bool asyncOnly) {
  const UnlessUnloading guard(syncerLock_, false);
  if (!mainSyncer_) {
    log::Notice(site(__LINE__), "UpdateNow - main syncer not initialized");
    return false;
  }
  return mainSyncer_->UpdateNow(fromMervik, asyncOnly);
}

bool CorvilSyncModule::IsUpdatedSinceInit() {
  const UnlessUnloading guard(syncerLock_, false);
  return mainSyncer_ && mainSyncer_->IsUpdatedSinceInit();
}

std::int32_t CorvilSyncModule::GetConfigVersion() {
  const UnlessUnloading guard(syncerLock_, false);
  return MainOrThrow().GetConfigVersion();
}

std::wstring CorvilSyncModule::GetAbTests() {
  std::wstring names;
  {
    const UnlessUnloading guard(syncerLock_, false);
    if (mainSyncer_) names = mainSyncer_->Settings().GetString(L"ABTests", L"");
  }
  const UnlessUnloading guard(secondaryLock_, false);
  for (const std::weak_ptr<CorvilSyncer>& weak : secondarySyncers_) {
    if (const std::shared_ptr<CorvilSyncer> syncer = weak.lock()) {
      AppendAbTests(names, syncer->Settings().GetString(L"ABTests", L""));
    }
  }
  return names;
}

ICorvilSyncerSettings* CorvilSyncModule::GetSettings() {
  const UnlessUnloading guard(syncerLock_, false);
  return &MainOrThrow().Settings();
}

namespace detail {

std::shared_ptr<ICorvilSyncModule> AcquireCorvilSyncModule() {
  return mi::ModuleWrapper<CorvilSyncModule, ICorvilSyncModule, module_config>::Acquire();
}

}  // namespace detail

}  // namespace plx::corvilsync
