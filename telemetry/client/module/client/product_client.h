// The per-product client: the product's code and a weak reference to its client's event sender. Once the
// client is closed (or the sender is gone) every operation that reaches the sender fails with
// "Tolbin client was already closed.".
//
// Threading: any thread; the lock guards the weak reference and the closed flag.
#pragma once

#include <memory>
#include <mutex>

#include "framework/mi/implementations.h"
#include "telemetry/client/module/client/client_interfaces.h"

namespace plx::tolbin_client {

class ProductTolbinClient final : public mi::Exportable<IProductTolbinClient> {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::ProductTolbinClient";

  ProductTolbinClient(std::int32_t product, std::weak_ptr<ITolbinEventSender> sender)
      : product_(product), sender_(std::move(sender)) {}

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void SendEvent(std::int32_t user, const std::shared_ptr<ITolbinEvent>& event) override;
  void SetIdentity(const std::shared_ptr<ITolbinProductIdentity>& identity) override;
  std::int32_t GetProductCode() const override { return product_; }
  void Flush() override;

  void MarkClosed();

 private:
  std::shared_ptr<ITolbinEventSender> Sender();

  const std::int32_t product_;
  std::mutex lock_;
  bool closed_ = false;
  std::weak_ptr<ITolbinEventSender> sender_;
};

}  // namespace plx::tolbin_client
