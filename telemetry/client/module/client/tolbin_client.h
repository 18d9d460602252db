// The telemetry client: the per-product clients it hands out and the one event sender behind them, chosen
// once: a standalone sender (records sent by this process) or the forwarder (events passed over the event
// bus to the process that sends). A client destroyed without Close closes its standalone sender first, then
// waits for its tasks.
//
// Threading: any thread; the lock guards the sender fields and the product-client map and is never held
// while the sender works.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/mi/implementations.h"
#include "telemetry/client/module/client/client_interfaces.h"
#include "telemetry/client/module/client/product_client.h"

namespace plx::tolbin_client {

class TolbinStandAloneSender;

class TolbinClient final : public mi::Exportable<ITolbinClient> {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::TolbinClient";

  TolbinClient() = default;
  ~TolbinClient() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // Nothing when standalone already; plx::exceptions::error when forwarding.
  void InitializeStandAlone(const std::wstring& storage_folder);
  // plx::exceptions::error when standalone; nothing when forwarding already.
  void InitializeAsEventRoutingSender();
  static std::shared_ptr<ITolbinEventSender> CreateEventRoutingSender();

  void SetOptions(const std::shared_ptr<ITolbinClientOptions>& options) override;
  std::shared_ptr<ITolbinClientOptions> GetOptions() override;
  void SetClientIpAddress(const std::uint8_t* bytes, std::size_t size) override;
  void Flush() override;
  void CloseWithoutSending() override;
  void Close() override;
  bool WaitForAllCurrentlyRunningTasks(threading::duration limit) override;
  void CancelAllPendingOperations() override;
  std::shared_ptr<IProductTolbinClient> GetProductClient(std::int32_t product) override;
  void RegisterUser(std::int32_t user, const std::shared_ptr<ITolbinUserIdentity>& identity) override;
  void CloseSession(std::int32_t user) override;

  // The standalone sender, empty for a forwarding client (for tests and the module).
  std::shared_ptr<TolbinStandAloneSender> StandAloneSender();

 private:
  std::shared_ptr<ITolbinEventSender> InitializedSender();

  std::mutex lock_;
  std::map<std::int32_t, std::shared_ptr<ProductTolbinClient>> products_;
  std::shared_ptr<ITolbinEventSender> sender_;
  std::wstring storage_folder_;
  std::shared_ptr<TolbinStandAloneSender> standalone_;
};

}  // namespace plx::tolbin_client
