// A consumer that encodes what it receives (DataVersion 3) and hands the bytes to a binary sender.
//
// Threading: called by its manager one call at a time.
#pragma once

#include <memory>

#include "framework/mi/implementations.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager {

class BinaryResender final : public mi::Exportable<IEventConsumer> {
 public:
  static constexpr const char* type_name = "plx::event_manager::BinaryResender";

  // error "Event manager: Binary sender is not compatible with current implementation." when the sender
  // refuses DataVersion 3.
  explicit BinaryResender(std::shared_ptr<IBinarySender> sender);

  unsigned InterfaceVersion() const override { return IEventConsumer::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) override;
  void OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) override;
  void OnCloseSession(std::int32_t) override {}
  void OnNewEvent(const std::shared_ptr<const IEvent>& event) override;
  void OnFlush() override;
  void OnClose() override { sender_.reset(); }

  bool Wraps(const IBinarySender* sender) const { return sender_.get() == sender; }

 private:
  std::shared_ptr<IBinarySender> sender_;
  DataVersion version_ = DataVersion::V3;
};

}  // namespace plx::event_manager
