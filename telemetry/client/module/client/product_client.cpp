#include "telemetry/client/module/client/product_client.h"

#include <sstream>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/version_checks.h"
#include "telemetry/client/client_log.h"

namespace plx::tolbin_client {

std::shared_ptr<ITolbinEventSender> ProductTolbinClient::Sender() {
  std::shared_ptr<ITolbinEventSender> sender;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!closed_) sender = sender_.lock();
  }
  if (!sender) throw exceptions::error(-1, "Tolbin client was already closed.");
  return sender;
}

void ProductTolbinClient::MarkClosed() {
  const std::lock_guard<std::mutex> guard(lock_);
  closed_ = true;
  sender_.reset();
}

void ProductTolbinClient::SendEvent(std::int32_t user, const std::shared_ptr<ITolbinEvent>& event) {
  if (!event) throw exceptions::error(-1, "plx::tolbin_client::ProductTolbinClient::SendEvent: no event.");
  mi::CheckInterfaceVersion(*event, ITolbinEvent::type_name, ITolbinEvent::interface_version);
  std::ostringstream type;
  for (std::size_t i = 0; i < event->GetType().size(); ++i) type << (i == 0 ? "" : ".") << event->GetType()[i];
  ClientLog().debug() << "Event " << type.str() << " of product " << product_ << " sent.";
  Sender()->SendEvent(product_, user, *event);
}

void ProductTolbinClient::SetIdentity(const std::shared_ptr<ITolbinProductIdentity>& identity) {
  if (!identity) throw exceptions::error(-1, "plx::tolbin_client::ProductTolbinClient::SetIdentity: no identity.");
  mi::CheckInterfaceVersion(*identity, ITolbinProductIdentity::type_name, ITolbinProductIdentity::interface_version);
  if (identity->GetProductCode() != product_) {
    throw exceptions::error(-1, "Cannot set identity with different product code");
  }
  Sender()->RegisterProduct(identity);
}

void ProductTolbinClient::Flush() { Sender()->Flush(product_); }

}  // namespace plx::tolbin_client
