// The interfaces of the telemetry client that callers hold: the options of a client's standalone sender
// (`ITolbinClientOptions`), the per-product client (`IProductTolbinClient`) and the client itself
// (`ITolbinClient`); and `ITolbinEventSender`, what both kinds of event sender (standalone and forwarding)
// offer the client. Time limits are the task library's durations (threading::duration; the largest value
// waits without limit).
//
// Threading: every operation from any thread; implementations lock their own state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/mi/interfaces.h"
#include "net/http/settings/http_settings.h"
#include "net/http/proxy/proxy_settings.h"
#include "tasks/threading/durations.h"
#include "telemetry/client/identities.h"
#include "telemetry/client/tolbin_event.h"

namespace plx::tolbin_client {

class ITolbinClientOptions : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::ITolbinClientOptions";
  static constexpr unsigned interface_version = 4;

  virtual void SetProxySettings(std::shared_ptr<const net::ProxySettings> proxy) = 0;
  virtual std::shared_ptr<const net::ProxySettings> GetProxySettings() const = 0;
  virtual void SetHttpSettings(std::shared_ptr<net::HttpSettings> settings) = 0;
  virtual std::shared_ptr<net::HttpSettings> GetHttpSettings() const = 0;
  virtual void SetAuxValue(std::int32_t value) = 0;
  virtual std::int32_t GetAuxValue() const = 0;
  virtual void SetMaxEventsPerRecord(std::int32_t count) = 0;
  virtual std::int32_t GetMaxEventsPerRecord() const = 0;
  virtual void SetMaxRecordSize(std::int32_t size) = 0;
  virtual std::int32_t GetMaxRecordSize() const = 0;
};

class IProductTolbinClient : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::IProductTolbinClient";
  static constexpr unsigned interface_version = 3;

  virtual void SendEvent(std::int32_t user, const std::shared_ptr<ITolbinEvent>& event) = 0;
  virtual void SetIdentity(const std::shared_ptr<ITolbinProductIdentity>& identity) = 0;
  virtual std::int32_t GetProductCode() const = 0;
  virtual void Flush() = 0;
};

class ITolbinClient : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::ITolbinClient";
  static constexpr unsigned interface_version = 7;

  virtual void SetOptions(const std::shared_ptr<ITolbinClientOptions>& options) = 0;
  virtual std::shared_ptr<ITolbinClientOptions> GetOptions() = 0;
  virtual void SetClientIpAddress(const std::uint8_t* bytes, std::size_t size) = 0;
  virtual void Flush() = 0;
  virtual void CloseWithoutSending() = 0;
  virtual void Close() = 0;
  virtual bool WaitForAllCurrentlyRunningTasks(threading::duration limit) = 0;
  virtual void CancelAllPendingOperations() = 0;
  virtual std::shared_ptr<IProductTolbinClient> GetProductClient(std::int32_t product) = 0;
  virtual void RegisterUser(std::int32_t user, const std::shared_ptr<ITolbinUserIdentity>& identity) = 0;
  virtual void CloseSession(std::int32_t user) = 0;
};

// Owned through shared pointers; no version operations.
class ITolbinEventSender {
 public:
  virtual std::int32_t RegisterProduct(const std::shared_ptr<ITolbinProductIdentity>& identity) = 0;
  virtual void RegisterUser(std::int32_t user, const std::shared_ptr<ITolbinUserIdentity>& identity) = 0;
  virtual void CloseSession(std::int32_t user) = 0;
  virtual void SendEvent(std::int32_t product, std::int32_t user, const ITolbinEvent& event) = 0;
  virtual void Flush(std::int32_t product) = 0;

 protected:
  ~ITolbinEventSender() = default;
};

}  // namespace plx::tolbin_client
