// The options of a client's standalone sender: the proxy and HTTP settings and the auxiliary value that the
// record sender carries, and the two event-queue limits.
//
// Threading: a value object filled by one thread and then handed over; not locked.
#pragma once

#include "telemetry/client/module/client/client_interfaces.h"
#include "framework/mi/implementations.h"

namespace plx::tolbin_client {

class TolbinClientOptions final : public mi::Exportable<ITolbinClientOptions> {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::TolbinClientOptions";

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void SetProxySettings(std::shared_ptr<const net::ProxySettings> proxy) override { proxy_ = std::move(proxy); }
  std::shared_ptr<const net::ProxySettings> GetProxySettings() const override { return proxy_; }
  void SetHttpSettings(std::shared_ptr<net::HttpSettings> settings) override { http_ = std::move(settings); }
  std::shared_ptr<net::HttpSettings> GetHttpSettings() const override { return http_; }
  void SetAuxValue(std::int32_t value) override { aux_ = value; }
  std::int32_t GetAuxValue() const override { return aux_; }
  void SetMaxEventsPerRecord(std::int32_t count) override { max_events_ = count; }
  std::int32_t GetMaxEventsPerRecord() const override { return max_events_; }
  void SetMaxRecordSize(std::int32_t size) override { max_size_ = size; }
  std::int32_t GetMaxRecordSize() const override { return max_size_; }

 private:
  std::shared_ptr<const net::ProxySettings> proxy_;
  std::shared_ptr<net::HttpSettings> http_;
  std::int32_t aux_ = 0;
  std::int32_t max_events_ = 2000;
  std::int32_t max_size_ = 49900;
};

}  // namespace plx::tolbin_client
