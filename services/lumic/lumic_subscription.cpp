// RegisterLumicEventHandler and LumicEventMask (lumic_events.h): the mask of the subscription, the module's filter, and the
// handler that takes the record out of a typed holder or out of JSON.
#include <optional>

#include "framework/serialization/json/json_data.h"
#include "framework/serialization/json/json_values.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "services/lumic/lumic_events.h"

namespace plx::lumic {

namespace {

// The record of an event's data; nothing for data that is neither the record's holder nor JSON, or an
// envelope of another type. Errors of the JSON form reach the bus's handler call.
std::optional<LumicData> RecordOf(const event_routing::const_data_ptr& data) {
  if (!data) return std::nullopt;
  if (auto* typed = serialization::DataAs<serialization::ConcreteData<LumicDataTuple>>(*data)) {
    return std::get<0>(typed->Value());
  }
  const Json::Value* json = serialization::impl::AccessJsonData(data);
  if (!json) return std::nullopt;
  const Json::Value* form = json;
  if (json->isObject() && (*json)["type"].isString() && json->isMember("data")) {
    if ((*json)["type"].asString() != k_lumic_data_type_name) return std::nullopt;
    form = &(*json)["data"];
  }
  LumicDataTuple value;
  serialization::FromJson(*form, value);
  return std::get<0>(value);
}

}  // namespace

std::string LumicEventMask(branding::Product product, LumicState state) {
  std::string mask = "plx.lumic";
  const std::string code = strings::ToUtf8(branding::ProductToString(product));
  if (!code.empty()) {
    mask += "." + code;
    if (state >= LumicState::Starting && state <= LumicState::Finished) mask += "." + LumicStateToString(state);
  }
  return mask + ".*";
}

std::shared_ptr<tasklib::keep_registered> RegisterLumicEventHandler(
    branding::Product product, LumicState state, const std::shared_ptr<tasklib::task_queue_ifc>& queue,
    LumicEventHandler handler) {
  const std::string mask = LumicEventMask(product, state);
  detail::AcquireLumicEventsModule()->AddNotificationFilter(product, state, LumicOperation::None);
  return event_routing::GetEventRouting()->RegisterEventHandler(
      queue, mask, nullptr,
      [handler = std::move(handler)](const std::string&, const event_routing::const_data_ptr& data,
                                     const event_routing::routing_parameters&) {
        if (const std::optional<LumicData> record = RecordOf(data)) handler(*record);
      },
      "plx::lumic::RegisterLumicEventHandler (services/lumic/lumic_subscription.cpp)");
}

}  // namespace plx::lumic
