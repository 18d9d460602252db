// The remote-configuration sync module: one main syncer per process that fetches the configuration of this
// installation from the remote-configuration service into an output file, keeps its own schedule and status
// values (section "Corvil") in the INI file of the same name with the extension ".ini", and writes side
// files named after the output path with ".gp", ".ep", ".cp" and ".resp" appended. The syncer learns about the
// installation through a callback: ready-made service data (narrow text) or a filled request message.
//
// Threading: a syncer is made and run on its caller's thread; UpdateNow blocks that thread until the sync ends
// and calls the callback on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/mi/interfaces.h"

namespace com::dorad::ipm {
class ClientParameters;
}  // namespace com::dorad::ipm

namespace plx::http {
class ProxySettings;
}  // namespace plx::http

namespace plx::corvilsync {

// Each answers 0 on success, else an error code that the syncer reports.
using ServiceDataCallback = std::uint32_t (*)(void* context, std::string& data);
using ClientParametersCallback = std::uint32_t (*)(void* context, com::dorad::ipm::ClientParameters& message);

// The configuration store of the main syncer.
class IConfiguration {
 public:
  virtual ~IConfiguration() = default;
  virtual std::wstring GetString(const std::wstring& key, const std::wstring& default_value) const = 0;
};

class ICorvilSyncModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::corvilsync::ICorvilSyncModule";
  static constexpr unsigned interface_version = 1;

  // Each replaces the main syncer by one for `url` writing `output_path`; `proxy` (may be null) and the
  // callback's `context` are not owned and must outlive the syncer's use. `reserved` and the last three
  // arguments are passed as 0.
  virtual void InitSyncerWithServiceData(const std::wstring& url, const std::wstring& output_path,
                                         std::int32_t reserved, ServiceDataCallback callback,
                                         const http::ProxySettings* proxy, void* context, std::int32_t,
                                         std::int32_t, std::int32_t) = 0;
  virtual void InitSyncerWithClientParameters(const std::wstring& url, const std::wstring& output_path,
                                              std::int32_t reserved, ClientParametersCallback callback,
                                              const http::ProxySettings* proxy, void* context, std::int32_t,
                                              std::int32_t, std::int32_t) = 0;
  // Runs the main syncer now; false (logging "UpdateNow - main syncer not initialized") without one.
  virtual bool UpdateNow(bool force, std::int32_t second) = 0;
  // Throws "main syncer not initialized" without a syncer.
  virtual std::shared_ptr<const IConfiguration> GetConfiguration() = 0;
};

namespace detail {

// The sync module compiled into the engine, a process-wide object. This build carries none: throws
// plx::exceptions::error "remote configuration module is not available".
std::shared_ptr<ICorvilSyncModule> AcquireCorvilSyncModule();

}  // namespace detail

}  // namespace plx::corvilsync
