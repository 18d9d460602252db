#include "framework/settings/src/property/protocol/json_forms.h"

#include <tuple>
#include <utility>
#include <variant>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/json/json_values.h"

namespace plx::settings {

void ValueToJson(Json::Value& out, const settings_lite::ValueVariant& value) { serialization::ToJson(out, value); }

void ValueFromJson(const Json::Value& json, settings_lite::ValueVariant& value) {
  if (!json.isArray()) throw exceptions::error("plx::serialization::FromJson: Parsing std::varaint expect array value");
  if (json.size() != 2) {
    throw exceptions::error("plx::serialization::FromJson: Parsing std::varaint requires array of size 2");
  }
  // The JSON library's own conversion: null counts as kind 0, a boolean as 0 or 1, a real is truncated.
  const Json::UInt index = json[0].asUInt();
  if (index >= std::variant_size_v<settings_lite::ValueVariant>) {
    throw exceptions::error(13, "plx::serialization::FromJson: Variant index out of range when deserializing");
  }
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I == index ? (serialization::FromJson(json[1], value.template emplace<I>()), true) : false) || ...);
  }(std::make_index_sequence<std::variant_size_v<settings_lite::ValueVariant>>{});
}

void PayloadToJson(Json::Value& out, const EmptyEventTuple& payload) { serialization::ToJson(out, payload); }
void PayloadToJson(Json::Value& out, const AnnounceTuple& payload) { serialization::ToJson(out, payload); }
void PayloadToJson(Json::Value& out, const ChangeValueTuple& payload) { serialization::ToJson(out, payload); }

void PayloadFromJson(const Json::Value& json, EmptyEventTuple& payload) { serialization::FromJson(json, payload); }
void PayloadFromJson(const Json::Value& json, AnnounceTuple& payload) { serialization::FromJson(json, payload); }

void PayloadFromJson(const Json::Value& json, ChangeValueTuple& payload) {
  // The array's shape and the path by the tuple reader; the value by the settings variant's own rule.
  std::tuple<std::wstring, Json::Value> raw;
  serialization::FromJson(json, raw);
  std::get<0>(payload) = std::move(std::get<0>(raw));
  ValueFromJson(std::get<1>(raw), std::get<1>(payload));
}

template <event_payload Tuple>
void RegisterJsonConversion(tasklib::registrations& list, serialization::IJsonConversionModule& module) {
  serialization::impl::to_json_function to_json = [](const std::shared_ptr<const serialization::IDataHolder>& holder) {
    Json::Value out;
    auto* data = holder ? serialization::DataAs<serialization::ConcreteData<Tuple>>(*holder) : nullptr;
    if (data) PayloadToJson(out, data->Value());
    return out;
  };
  serialization::impl::from_json_function from_json =
      [](const Json::Value& json) -> std::shared_ptr<serialization::IDataHolder> {
    if (json.isNull()) return nullptr;
    std::shared_ptr<serialization::IDataHolder> holder;
    Tuple* payload = MakeEventPayload<Tuple>(holder);
    if (!payload) return nullptr;
    PayloadFromJson(json, *payload);
    return holder;
  };
  list.add(module.RegisterJsonConversion(EventPayloadTypeName<Tuple>(), to_json, from_json));
}

template <event_payload Tuple>
std::optional<Tuple> ReadJsonEventPayload(const std::shared_ptr<const serialization::IDataHolder>& holder) {
  const Json::Value* json = serialization::impl::AccessJsonData(holder);
  if (!json) return std::nullopt;
  std::string type;
  Json::Value data;
  Tuple payload;
  if (serialization::JsonConversion()->UnwrapJsonEnvelope(*json, type, data, false)) {
    if (type != EventPayloadTypeName<Tuple>()) return std::nullopt;
    PayloadFromJson(data, payload);
  } else {
    PayloadFromJson(*json, payload);
  }
  return payload;
}

template void RegisterJsonConversion<EmptyEventTuple>(tasklib::registrations&, serialization::IJsonConversionModule&);
template void RegisterJsonConversion<AnnounceTuple>(tasklib::registrations&, serialization::IJsonConversionModule&);
template void RegisterJsonConversion<ChangeValueTuple>(tasklib::registrations&, serialization::IJsonConversionModule&);
template std::optional<EmptyEventTuple> ReadJsonEventPayload<EmptyEventTuple>(
    const std::shared_ptr<const serialization::IDataHolder>&);
template std::optional<AnnounceTuple> ReadJsonEventPayload<AnnounceTuple>(
    const std::shared_ptr<const serialization::IDataHolder>&);
template std::optional<ChangeValueTuple> ReadJsonEventPayload<ChangeValueTuple>(
    const std::shared_ptr<const serialization::IDataHolder>&);

}  // namespace plx::settings
