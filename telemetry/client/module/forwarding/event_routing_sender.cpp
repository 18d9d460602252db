// The forwarder: the event sender of a client whose events another process sends. Every event and every
// flush goes out on the event bus; identities are registered only in the sending process.
#include <string>

#include "framework/exceptions/exceptions.h"
#include "routing/client/client.h"
#include "telemetry/client/module/client/tolbin_client.h"
#include "telemetry/client/module/forwarding/event_routing_defs.h"

namespace plx::tolbin_client {

namespace {

// Stateless: each call packs its arguments into a fresh holder and broadcasts it. The product and
// user numbers travel as given, so they must be numbers the sending process knows.
class EventRoutingSender final : public ITolbinEventSender {
 public:
  std::int32_t RegisterProduct(const std::shared_ptr<ITolbinProductIdentity>&) override {
    // Ends in a throw, so no return value is needed; NotImplemented being noreturn tells the
    // compiler so.
    NotImplemented("RegisterProduct");
  }
  void RegisterUser(std::int32_t, const std::shared_ptr<ITolbinUserIdentity>&) override {
    NotImplemented("RegisterUser");
  }
  void CloseSession(std::int32_t) override { NotImplemented("CloseSession"); }

  void SendEvent(std::int32_t product, std::int32_t user, const ITolbinEvent& event) override {
    // MakeData fills this holder and returns a pointer into it, so the assignment below writes the
    // payload that Broadcast then sends. It raises if the type cannot be made, and nothing is
    // broadcast.
    std::shared_ptr<serialization::IDataHolder> holder;
    *event_routing_defs::MakeData<event_routing_defs::SendEventSerData>(event_routing_defs::k_send_event_path, holder) =
        event_routing_defs::FromEvent(product, user, event);
    event_routing::Broadcast(event_routing_defs::k_send_event_path, holder, {});
  }

  void Flush(std::int32_t product) override {
    std::shared_ptr<serialization::IDataHolder> holder;
    // Same pattern as SendEvent, with the product as the only field.
    event_routing_defs::MakeData<event_routing_defs::FlushSerData>(event_routing_defs::k_flush_path, holder)->product =
        product;
    event_routing::Broadcast(event_routing_defs::k_flush_path, holder, {});
  }

 private:
  [[noreturn]] static void NotImplemented(const char* operation) {
    throw exceptions::fatal(std::string("plx::tolbin_client::TolbinClient::CreateEventRoutingSender::") +
                            "EventRoutingSender::" + operation + ": Not implemented.");
  }
};

}  // namespace

std::shared_ptr<ITolbinEventSender> TolbinClient::CreateEventRoutingSender() {
  return std::make_shared<EventRoutingSender>();
}

}  // namespace plx::tolbin_client
