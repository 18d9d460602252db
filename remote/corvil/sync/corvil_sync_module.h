// The remote-configuration sync module: the entry object of the synchronisation. It owns the main syncer,
// which keeps one signed configuration file of the setup folder current, can make further (secondary)
// syncers for other files, shares one connectivity tracker among them all, and in a process running under a
// service account answers "app.corvil.GetAbTests" with the union of their A/B test names.
//
// Threading: any thread. Operations on the main syncer hold its lock shared for the whole call; the three
// InitMainSyncer operations hold it exclusively while they replace and initialise it. The secondaries' lock
// is never held together with it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "framework/registrations/keep_registered.h"
#include "remote/corvil/sync/sync_interfaces.h"
#include "remote/corvil/syncer_settings.h"

namespace plx::log {
class ILogger;
}  // namespace plx::log

namespace plx::corvilsync {

class CorvilSyncer;
class NetworkConnectivity;

class ICorvilSyncModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::corvilsync::ICorvilSyncModule";
  static constexpr unsigned interface_version = 2;

  // Each replaces the main syncer by a new one (not started) for `targetFile`; the logger may be empty.
  virtual void InitMainSyncer(const std::wstring& server, const std::wstring& targetFile, UpdateDoneCallback done,
                              UrlParamsCallback callback, const http::ProxySettings* proxy, void* context,
                              std::shared_ptr<log::ILogger> logger, std::int32_t encoding) = 0;
  virtual void InitMainSyncer(const std::wstring& server, const std::wstring& targetFile, UpdateDoneCallback done,
                              GpbCallback callback, const http::ProxySettings* proxy, void* context,
                              std::shared_ptr<log::ILogger> logger, std::int32_t encoding) = 0;
  virtual void InitMainSyncerForMervik(const std::wstring& server, const std::wstring& targetFile,
                                       UpdateDoneCallback done, void* context, std::shared_ptr<log::ILogger> logger) = 0;
  // A secondary syncer, owned by the caller.
  virtual std::shared_ptr<ICorvilSyncer> CreateSyncer(const std::wstring& server, const std::wstring& targetFile,
                                                      UpdateDoneCallback done, UrlParamsCallback callback,
                                                      const http::ProxySettings* proxy, void* context,
                                                      std::shared_ptr<log::ILogger> logger, std::int32_t encoding) = 0;
  virtual std::shared_ptr<ICorvilSyncer> CreateSyncer(const std::wstring& server, const std::wstring& targetFile,
                                                      UpdateDoneCallback done, GpbCallback callback,
                                                      const http::ProxySettings* proxy, void* context,
                                                      std::shared_ptr<log::ILogger> logger, std::int32_t encoding) = 0;
  // Those marked "throws" throw exceptions::error "main syncer not initialized" without a main syncer.
  virtual void StartSyncer() = 0;  // throws
  virtual void StopSyncer() = 0;
  virtual bool ShouldUpdateConfig() = 0;  // throws
  // False (logging "UpdateNow - main syncer not initialized") without a main syncer.
  virtual bool UpdateNow(bool fromMervik, bool asyncOnly) = 0;
  virtual bool IsUpdatedSinceInit() = 0;
  virtual std::int32_t GetConfigVersion() = 0;  // throws
  // The comma-separated A/B test names of the main syncer, then of each live secondary.
  virtual std::wstring GetAbTests() = 0;
  // Valid until the main syncer is replaced; throws.
  virtual ICorvilSyncerSettings* GetSettings() = 0;
};

class CorvilSyncModule final : public mi::Module<ICorvilSyncModule> {
 public:
  static constexpr unsigned longevity = 201019;

  CorvilSyncModule();
  ~CorvilSyncModule() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::corvilsync::CorvilSyncModule"; }

  void InitMainSyncer(const std::wstring& server, const std::wstring& targetFile, UpdateDoneCallback done,
                      UrlParamsCallback callback, const http::ProxySettings* proxy, void* context,
                      std::shared_ptr<log::ILogger> logger, std::int32_t encoding) override;
  void InitMainSyncer(const std::wstring& server, const std::wstring& targetFile, UpdateDoneCallback done,
                      GpbCallback callback, const http::ProxySettings* proxy, void* context,
                      std::shared_ptr<log::ILogger> logger, std::int32_t encoding) override;
  void InitMainSyncerForMervik(const std::wstring& server, const std::wstring& targetFile, UpdateDoneCallback done,
                               void* context, std::shared_ptr<log::ILogger> logger) override;
  std::shared_ptr<ICorvilSyncer> CreateSyncer(const std::wstring& server, const std::wstring& targetFile,
                                              UpdateDoneCallback done, UrlParamsCallback callback,
                                              const http::ProxySettings* proxy, void* context,
                                              std::shared_ptr<log::ILogger> logger, std::int32_t encoding) override;
  std::shared_ptr<ICorvilSyncer> CreateSyncer(const std::wstring& server, const std::wstring& targetFile,
                                              UpdateDoneCallback done, GpbCallback callback,
                                              const http::ProxySettings* proxy, void* context,
                                              std::shared_ptr<log::ILogger> logger, std::int32_t encoding) override;
  void StartSyncer() override;
  void StopSyncer() override;
  bool ShouldUpdateConfig() override;
  bool UpdateNow(bool fromMervik, bool asyncOnly) override;
  bool IsUpdatedSinceInit() override;
  std::int32_t GetConfigVersion() override;
  std::wstring GetAbTests() override;
  ICorvilSyncerSettings* GetSettings() override;

 private:
  template <class Init>
  void ReplaceMainSyncer(std::shared_ptr<log::ILogger> logger, Init init);
  template <class Init>
  std::shared_ptr<ICorvilSyncer> AddSecondary(std::shared_ptr<log::ILogger> logger, Init init);
  CorvilSyncer& MainOrThrow();
  void RegisterAbTestsHandler();

  std::shared_ptr<NetworkConnectivity> connectivity_;
  std::shared_mutex syncerLock_;
  std::unique_ptr<CorvilSyncer> mainSyncer_;
  std::shared_mutex secondaryLock_;
  std::vector<std::weak_ptr<CorvilSyncer>> secondarySyncers_;
  std::mutex registrationsLock_;
  std::vector<std::shared_ptr<tasklib::keep_registered>> registrations_;
};

// Appends each name of `addition` (comma-separated) that `names` does not hold as a whole name.
void AppendAbTests(std::wstring& names, const std::wstring& addition);

namespace detail {

// The module compiled into the engine, a process-wide lifetime singleton (longevity 201019).
std::shared_ptr<ICorvilSyncModule> AcquireCorvilSyncModule();

}  // namespace detail

}  // namespace plx::corvilsync
