// One remote-configuration syncer: keeps one configuration file current from the service. An update asks the
// owner's callback for the request, posts it (transport/download_config.h), checks the signature of the
// answer, writes it beside the target as ".new" and moves it over the target, stores what the service said of
// it in the "Corvil" section of the INI beside the target, and plans the next update. A repetitive task on the
// task scheduler runs updates on schedule; UpdateNow runs one at once. The main syncer of the module also
// answers "app.corvil.GetUpdateStatus" and "app.corvil.Update" and publishes "app.corvil.Update.Done". In the
// engine mode the syncer starts the setup engine to refresh the file instead of downloading it.
//
// Threading: updates may start at once from the task, from UpdateNow and from bus handlers; the update lock
// lets one run at a time. Init runs before StartSyncer on the owner's thread. StopSyncer takes the update lock
// to clear the callbacks, so no callback is called once it has returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/logging_base.h"
#include "framework/registrations/keep_registered.h"
#include "remote/corvil/network_connectivity.h"
#include "remote/corvil/scheduling_params.h"
#include "remote/corvil/sync/service_host.h"
#include "remote/corvil/sync/sync_interfaces.h"
#include "remote/corvil/syncer_settings.h"
#include "remote/corvil/transport/download_config.h"
#include "tasks/processor/tasks/task.h"

namespace plx::corvilsync {

// Where the main syncer turns when the configured host failed (the setting's value; empty: no second round).
std::wstring DefaultServiceHost();

// Its lines go to the logger its creator gave, else to the log module's (tag "corvsync").
class CorvilSyncer final : public ICorvilSyncer, private log::logging_base {
 public:
  CorvilSyncer(bool isMain, std::shared_ptr<NetworkConnectivity> connectivity,
               std::shared_ptr<log::ILogger> logger = nullptr);
  ~CorvilSyncer() override;
  CorvilSyncer(const CorvilSyncer&) = delete;
  CorvilSyncer& operator=(const CorvilSyncer&) = delete;

  void Init(const std::wstring& server, const std::wstring& targetPath, std::int32_t encoding, UpdateDoneCallback done,
            UrlParamsCallback callback, const http::ProxySettings* proxy, void* context) override;
  void Init(const std::wstring& server, const std::wstring& targetPath, std::int32_t encoding, UpdateDoneCallback done,
            GpbCallback callback, const http::ProxySettings* proxy, void* context) override;
  void InitForMervik(const std::wstring& server, const std::wstring& targetPath, UpdateDoneCallback done,
                     void* context) override;
  void StartSyncer() override;
  void StopSyncer() override;
  bool ShouldUpdateConfig() override;
  bool UpdateNow(bool fromMervik, bool asyncOnly) override;
  bool IsUpdatedSinceInit() override { return updatedSinceInit_.load(); }
  void SetEncoding(std::int32_t encoding) override { encoding_ = encoding; }
  std::int32_t GetConfigVersion() override;
  void SetStripSignature(std::int32_t strip) override { stripSignature_ = strip; }

  ICorvilSyncerSettings& Settings() { return settings_; }
  // One run of the scheduled task.
  void RunScheduledUpdate();

 private:
  log::LogSite site(int line) const;
  void InitCommon(const std::wstring& server, const std::wstring& targetPath, UpdateDoneCallback done, void* context);
  void SetNextUpdate(std::int64_t time) { schedulingParams_->SetNextUpdate(time); }
  // The main syncer's server and switch from the settings; true when updates are allowed.
  bool ReadServerSettings(bool lumic_aware);
  bool UpdateConfig(std::int32_t& ttl, std::int32_t& spread);
  bool UpdateConfigByMervik();
  // Writes the verified body to the ".new" file; false (logged) when nothing sound was written.
  bool WriteTemporary(const std::wstring& temporary, std::vector<std::uint8_t>& body);
  void PublishDone(const std::wstring& version);

  std::mutex serverLock_;
  std::wstring server_;
  std::wstring targetPath_;
  std::wstring targetName_;
  std::atomic<std::int32_t> stripSignature_{0};
  std::atomic<std::int32_t> encoding_{0};
  std::shared_ptr<const net::ProxySettings> proxySettings_;
  std::atomic<void*> context_{nullptr};
  std::atomic<GpbCallback> gpbCallback_{nullptr};
  std::atomic<UrlParamsCallback> urlParamsCallback_{nullptr};
  std::atomic<UpdateDoneCallback> doneCallback_{nullptr};
  std::atomic<bool> updatedSinceInit_{false};
  const bool isMain_;
  bool mervikMode_ = false;
  std::shared_ptr<NetworkConnectivity> connectivity_;
  CorvilSyncerSettings settings_;
  std::recursive_mutex updateLock_;
  std::mutex taskLock_;
  std::shared_ptr<tasklib::task<bool>> task_;
  std::shared_ptr<ConfigUpdaterSchedulingParams> schedulingParams_;
  std::mutex registrationsLock_;
  std::vector<std::shared_ptr<tasklib::keep_registered>> registrations_;
};

// The download layer's proxy configuration in the HTTP client's form; exceptions::error
// ERROR_ARITHMETIC_OVERFLOW "The proxy port does not fit in 16 bits." for a larger port.
std::shared_ptr<const net::ProxySettings> ToNetProxySettings(const http::ProxySettings& proxy);

}  // namespace plx::corvilsync
