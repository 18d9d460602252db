#include "framework/settings/src/property/bus/event_payloads.h"

#include <atomic>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/binary/blob_streams.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/settings/src/property/protocol/json_forms.h"
#include "framework/settings/src/property/protocol/records.h"
#include "routing/client/client.h"

namespace plx::settings {

namespace {

// The holder of one event tuple in the binary forms of the settings records.
template <class Tuple>
class payload_data final : public serialization::ConcreteData<Tuple> {
 protected:
  void Serialize(const Tuple& value, serialization::blob& form) const override {
    serialization::out_blob_stream out;
    settings::Serialize(out, value);
    form = out.TakeBlob();
  }
  void Deserialize(Tuple& value, const serialization::blob& form) const override {
    serialization::in_blob_ref_stream in(form);
    settings::Deserialize(in, value);
  }
};

template <class Tuple>
std::atomic<bool> registered{false};

}  // namespace

template <event_payload Tuple>
std::string EventPayloadTypeName() {
  return serialization::readable_type_name<Tuple>::value;
}

template <event_payload Tuple>
void EnsureEventPayloadRegistered() {
  if (registered<Tuple>.load()) return;
  tasklib::registrations& list = serialization::ModuleTypeRegistrations();
  list.add(serialization::BinSerialization()->RegisterDataType(
      EventPayloadTypeName<Tuple>(),
      [](const std::string&) -> std::shared_ptr<serialization::IData> { return std::make_shared<payload_data<Tuple>>(); }));
  RegisterJsonConversion<Tuple>(list, *serialization::JsonConversion());
  registered<Tuple>.exchange(true);
}

template <event_payload Tuple>
Tuple* MakeEventPayload(std::shared_ptr<serialization::IDataHolder>& holder) {
  holder = serialization::BinSerialization()->CreateData(EventPayloadTypeName<Tuple>());
  auto* data = holder ? serialization::DataAs<serialization::ConcreteData<Tuple>>(*holder) : nullptr;
  return data ? data->PrepareForWriting() : nullptr;
}

template <event_payload Tuple>
std::optional<Tuple> ReadEventPayload(const std::shared_ptr<const serialization::IDataHolder>& holder) {
  if (!holder) return std::nullopt;
  if (auto* data = serialization::DataAs<serialization::ConcreteData<Tuple>>(*holder)) return data->Value();
  if constexpr (std::is_same_v<Tuple, ChangeValueTuple>) {
    return std::nullopt;
  } else {
    return ReadJsonEventPayload<Tuple>(holder);
  }
}

template <event_payload Tuple>
void BroadcastEventPayload(const std::string& event_path, Tuple value) {
  EnsureEventPayloadRegistered<Tuple>();
  std::shared_ptr<serialization::IDataHolder> holder;
  Tuple* payload = MakeEventPayload<Tuple>(holder);
  if (!payload) {
    throw event_routing::data_type_not_registered("Event", event_path, {}, EventPayloadTypeName<Tuple>());
  }
  *payload = std::move(value);
  event_routing::Broadcast(event_path, holder, {});
}

#define PLX_EVENT_PAYLOAD_OPERATIONS(Tuple)                                                                 \
  template void EnsureEventPayloadRegistered<Tuple>();                                                      \
  template std::string EventPayloadTypeName<Tuple>();                                                       \
  template Tuple* MakeEventPayload<Tuple>(std::shared_ptr<serialization::IDataHolder>&);                   \
  template std::optional<Tuple> ReadEventPayload<Tuple>(const std::shared_ptr<const serialization::IDataHolder>&); \
  template void BroadcastEventPayload<Tuple>(const std::string&, Tuple);

PLX_EVENT_PAYLOAD_OPERATIONS(EmptyEventTuple)
PLX_EVENT_PAYLOAD_OPERATIONS(AnnounceTuple)
PLX_EVENT_PAYLOAD_OPERATIONS(ChangeValueTuple)

#undef PLX_EVENT_PAYLOAD_OPERATIONS

}  // namespace plx::settings
