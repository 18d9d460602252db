// The binary resender (see binary_resender.h).
#include "telemetry/events/manager/binary_resender.h"

#include <utility>

#include "framework/exceptions/exceptions.h"
#include "telemetry/events/binary_forms.h"

namespace plx::event_manager {

// Lets a binary sender stand in the manager's consumer list: each identity or event is encoded
// into a local buffer and passed on as pointer and size. The constructor refuses an incompatible
// sender, so encoding starts only after the version is agreed. OnClose drops the sender, and later
// calls then return without encoding anything.
BinaryResender::BinaryResender(std::shared_ptr<IBinarySender> sender) : sender_(std::move(sender)) {
  if (!sender_->IsDataVersionSupported(version_)) {
    throw exceptions::error(-1, "Event manager: Binary sender is not compatible with current implementation.");
  }
}

void BinaryResender::OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) {
  if (!sender_) return;
  const std::vector<std::uint8_t> bytes = SerializeProductIdentityData(*identity);
  // The buffer dies when this method returns, so a sender that needs the bytes later must copy
  // them during the call.
  sender_->SetProductIdentity(version_, bytes.data(), bytes.size());
}

void BinaryResender::OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) {
  if (!sender_) return;
  const std::vector<std::uint8_t> bytes = SerializeUserIdentityData(*identity);
  sender_->SetUserIdentity(version_, session, bytes.data(), bytes.size());
}

void BinaryResender::OnNewEvent(const std::shared_ptr<const IEvent>& event) {
  if (!sender_) return;
  const std::vector<std::uint8_t> bytes = SerializeEventData(*event);
  sender_->SendEvent(version_, bytes.data(), bytes.size());
}

void BinaryResender::OnFlush() {
  if (sender_) sender_->Flush();
}

}  // namespace plx::event_manager
