// The standalone sender's side of forwarding: its handlers of the forwarded events, of the forwarded
// flushes and of the flush-all request of other processes.
#include <exception>

#include "routing/client/client.h"
#include "telemetry/client/client_log.h"
#include "telemetry/client/module/forwarding/event_routing_defs.h"
#include "telemetry/client/module/sender/standalone_sender.h"

namespace plx::tolbin_client {

namespace defs = event_routing_defs;

namespace {

constexpr const char* k_receiver_site = "telemetry/client/module/forwarding/event_routing_receiver.cpp";

template <class T>
serialization::ConcreteData<T>* DataOf(const event_routing::const_data_ptr& data) {
  // Null for absent data as well as for data of another type; the event handlers ignore both
  // without logging.
  return data ? serialization::DataAs<serialization::ConcreteData<T>>(*data) : nullptr;
}

}  // namespace

// Registers the three bus handlers. The sender must already be owned by a shared_ptr: called from
// the constructor, weak_from_this would give an empty pointer and the handlers would do nothing.
void TolbinStandAloneSender::InitializeEventRouting() {
  defs::EnsureTypesRegistered();
  // The handlers hold the sender weakly, so a registration does not keep it alive, and a message
  // that arrives after its end is dropped.
  const std::weak_ptr<TolbinStandAloneSender> weak = weak_from_this();
  handlers_.add(event_routing::RegisterEventHandler(
      defs::k_send_event_path,
      [weak](const std::string&, const event_routing::const_data_ptr& data, const event_routing::routing_parameters&) {
        auto* holder = DataOf<defs::SendEventSerData>(data);
        if (!holder) return;
        // A payload that does not read leaves here, before the body, for the bus to report.
        const defs::SendEventSerData& payload = holder->Value();
        try {
          // The locked pointer keeps the sender alive until SendEvent returns, even if its last
          // other owner lets go meanwhile.
          const auto self = weak.lock();
          if (self) self->SendEvent(payload.product, payload.user, *defs::ToEvent(payload));
        } catch (const std::exception& e) {
          ClientLog().error() << "plx::tolbin_client::TolbinStandAloneSender::InitializeEventRouting::<lambda_1>::"
                                 "operator (): "
                              << e.what();
        }
      },
      std::string(k_receiver_site) + ":send_event"));
  handlers_.add(event_routing::RegisterEventHandler(
      defs::k_flush_path,
      [weak](const std::string&, const event_routing::const_data_ptr& data, const event_routing::routing_parameters&) {
        auto* holder = DataOf<defs::FlushSerData>(data);
        if (!holder) return;
        // Read before the try block for the same reason as the event payload above: a read failure
        // goes to the bus, a failure of the flush itself only to the log.
        const std::int32_t product = holder->Value().product;
        try {
          if (const auto self = weak.lock()) self->Flush(product);
        } catch (const std::exception& e) {
          ClientLog().error() << "plx::tolbin_client::TolbinStandAloneSender::InitializeEventRouting::<lambda_2>::"
                                 "operator (): "
                              << e.what();
        }
      },
      std::string(k_receiver_site) + ":flush"));
  handlers_.add(event_routing::RegisterRequestHandler(
      defs::k_flush_all_path,
      [weak](const std::string&, const event_routing::const_data_ptr& input, event_routing::data_ptr&,
             event_routing::data_ptr&, const event_routing::routing_parameters& parameters) {
        // An argument that is absent or does not read as one bool counts as false.
        const std::optional<bool> wait = defs::ReadFlushAllArgument(input, parameters);
        // No try block here, in contrast to the two event handlers: an exception from FlushAll
        // passes to the caller of the handler.
        if (const auto self = weak.lock()) self->FlushAll(wait.value_or(false));
        return true;
      },
      std::string(k_receiver_site) + ":flush_all"));
}

}  // namespace plx::tolbin_client
