// The interfaces of the remote-configuration synchronisation as its users see them: the callbacks through
// which a syncer's owner describes the installation and hears of a finished update, and `ICorvilSyncer`, one
// syncer keeping one configuration file current.
//
// Threading: see CorvilSyncer (corvil_syncer.h); the callbacks run on the thread of the update.
#pragma once

#include <cstdint>
#include <string>

namespace com::dorad::ipm {
class ClientParameters;
}  // namespace com::dorad::ipm

namespace plx::http {
class ProxySettings;
}  // namespace plx::http

namespace plx::corvilsync {

// Each fills the request and answers 0, else an error code that ends the update.
using UrlParamsCallback = std::int32_t (*)(void* context, std::string& params);
using GpbCallback = std::int32_t (*)(void* context, com::dorad::ipm::ClientParameters& message);
// After a successful update; may be null.
using UpdateDoneCallback = void (*)(void* context);

class ICorvilSyncer {
 public:
  virtual ~ICorvilSyncer() = default;
  // `proxy` (may be null) is copied; `context` is handed back to the callbacks.
  virtual void Init(const std::wstring& server, const std::wstring& targetPath, std::int32_t encoding,
                    UpdateDoneCallback done, UrlParamsCallback callback, const http::ProxySettings* proxy,
                    void* context) = 0;
  virtual void Init(const std::wstring& server, const std::wstring& targetPath, std::int32_t encoding,
                    UpdateDoneCallback done, GpbCallback callback, const http::ProxySettings* proxy,
                    void* context) = 0;
  // The engine refreshes the file itself ("/instop:update_configdef").
  virtual void InitForMervik(const std::wstring& server, const std::wstring& targetPath, UpdateDoneCallback done,
                             void* context) = 0;
  virtual void StartSyncer() = 0;
  virtual void StopSyncer() = 0;
  virtual bool ShouldUpdateConfig() = 0;
  virtual bool UpdateNow(bool fromMervik, bool asyncOnly) = 0;
  virtual bool IsUpdatedSinceInit() = 0;
  virtual void SetEncoding(std::int32_t encoding) = 0;
  virtual std::int32_t GetConfigVersion() = 0;
  virtual void SetStripSignature(std::int32_t strip) = 0;
};

}  // namespace plx::corvilsync
