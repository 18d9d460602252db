#include "routing/module/enumerate_handlers.h"

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/binary_encodings.h"
#include "framework/serialization/json/json_values.h"
#include "framework/serialization/register_type.h"

namespace plx::event_routing::enumerate_handlers {

namespace {

using serialization::in_stream_ifc;
using serialization::out_stream_ifc;

// A member that must be present, read by the framework's member rule.
template <class T>
void required_member(const Json::Value& json, const char* name, T& value) {
  if (!json.isObject() || !json.isMember(name)) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: missing", name);
  }
  serialization::impl::FromJsonMember(value, json, T{}, name);
}

template <class List>
void answer_to_json(Json::Value& out, const std::pair<List, std::tuple<>>& value) {
  out = Json::Value(Json::arrayValue);
  Json::Value list;
  serialization::ToJson(list, value.first);
  out.append(list);
  out.append(Json::Value(Json::arrayValue));
}

template <class List>
void answer_from_json(const Json::Value& json, std::pair<List, std::tuple<>>& value) {
  if (!json.isArray() || json.size() != 2 || !json[1].isArray() || json[1].size() != 0) {
    throw exceptions::error("plx::serialization::FromJson: Array size should be exactly 2.");
  }
  serialization::FromJson(json[0], value.first);
}

}  // namespace

void Serialize(out_stream_ifc& out, handler_type value) { serialization::Serialize(out, static_cast<std::int32_t>(value)); }

void Deserialize(in_stream_ifc& in, handler_type& value) {
  std::int32_t number = 0;
  serialization::Deserialize(in, number);
  value = static_cast<handler_type>(number);
}

void Serialize(out_stream_ifc& out, const handler_entry& value) {
  serialization::Serialize(out, value.path);
  serialization::Serialize(out, value.description);
}

void Deserialize(in_stream_ifc& in, handler_entry& value) {
  serialization::Deserialize(in, value.path);
  serialization::Deserialize(in, value.description);
}

void Serialize(out_stream_ifc& out, const handler_list& value) {
  Serialize(out, value.type);
  serialization::SerializeSeqContainer(out, value.handlers);
}

void Deserialize(in_stream_ifc& in, handler_list& value) {
  Deserialize(in, value.type);
  serialization::DeserializeSeqContainer(in, value.handlers);
}

void Serialize(out_stream_ifc& out, const handler_list_2& value) {
  Serialize(out, value.type);
  serialization::SerializeSeqContainer(out, value.handlers);
  serialization::Serialize(out, value.channelId);
}

void Deserialize(in_stream_ifc& in, handler_list_2& value) {
  Deserialize(in, value.type);
  serialization::DeserializeSeqContainer(in, value.handlers);
  serialization::Deserialize(in, value.channelId);
}

void Serialize(out_stream_ifc& out, const endpoint_entry& value) {
  serialization::Serialize(out, value.endpoint_name);
  serialization::SerializeSeqContainer(out, value.handler_lists);
}

void Deserialize(in_stream_ifc& in, endpoint_entry& value) {
  serialization::Deserialize(in, value.endpoint_name);
  serialization::DeserializeSeqContainer(in, value.handler_lists);
}

void Serialize(out_stream_ifc& out, const endpoint_list& value) { serialization::SerializeSeqContainer(out, value.endpoints); }

void Deserialize(in_stream_ifc& in, endpoint_list& value) { serialization::DeserializeSeqContainer(in, value.endpoints); }

void Serialize(out_stream_ifc& out, const enumerate_answer& value) { serialization::SerializeSeqContainer(out, value.first); }

void Deserialize(in_stream_ifc& in, enumerate_answer& value) { serialization::DeserializeSeqContainer(in, value.first); }

void Serialize(out_stream_ifc& out, const enumerate_answer_2& value) {
  serialization::SerializeSeqContainer(out, value.first);
}

void Deserialize(in_stream_ifc& in, enumerate_answer_2& value) {
  serialization::DeserializeSeqContainer(in, value.first);
}

void ToJson(Json::Value& out, const handler_entry& value) {
  out = Json::Value(Json::objectValue);
  out["path"] = value.path;
  out["description"] = value.description;
}

void FromJson(const Json::Value& json, handler_entry& value) {
  required_member(json, "path", value.path);
  required_member(json, "description", value.description);
}

void ToJson(Json::Value& out, const handler_list& value) {
  out = Json::Value(Json::objectValue);
  serialization::ToJson(out["type"], value.type);
  serialization::ToJson(out["handlers"], value.handlers);
}

void FromJson(const Json::Value& json, handler_list& value) {
  required_member(json, "type", value.type);
  required_member(json, "handlers", value.handlers);
}

void ToJson(Json::Value& out, const handler_list_2& value) {
  out = Json::Value(Json::objectValue);
  serialization::ToJson(out["type"], value.type);
  serialization::ToJson(out["handlers"], value.handlers);
  out["channelId"] = value.channelId;
}

void FromJson(const Json::Value& json, handler_list_2& value) {
  required_member(json, "type", value.type);
  required_member(json, "handlers", value.handlers);
  required_member(json, "channelId", value.channelId);
}

void ToJson(Json::Value& out, const endpoint_entry& value) {
  out = Json::Value(Json::objectValue);
  out["endpoint_name"] = value.endpoint_name;
  serialization::ToJson(out["handler_lists"], value.handler_lists);
}

void FromJson(const Json::Value& json, endpoint_entry& value) {
  required_member(json, "endpoint_name", value.endpoint_name);
  serialization::impl::FromJsonMember(value.handler_lists, json, std::vector<handler_list>{}, "handler_lists");
}

void ToJson(Json::Value& out, const endpoint_list& value) {
  out = Json::Value(Json::objectValue);
  serialization::ToJson(out["endpoints"], value.endpoints);
}

void FromJson(const Json::Value& json, endpoint_list& value) {
  serialization::impl::FromJsonMember(value.endpoints, json, std::vector<endpoint_entry>{}, "endpoints");
}

void ToJson(Json::Value& out, const enumerate_answer& value) { answer_to_json(out, value); }
void FromJson(const Json::Value& json, enumerate_answer& value) { answer_from_json(json, value); }
void ToJson(Json::Value& out, const enumerate_answer_2& value) { answer_to_json(out, value); }
void FromJson(const Json::Value& json, enumerate_answer_2& value) { answer_from_json(json, value); }

void RegisterAnswerTypes(tasklib::registrations& list) {
  const auto module = serialization::BinSerialization();
  serialization::serialization_traits_impl::register_type<enumerate_answer>(list, *module);
  serialization::serialization_traits_impl::register_type<enumerate_answer_2>(list, *module);
}

void RegisterEndpointListType(tasklib::registrations& list) {
  serialization::serialization_traits_impl::register_type<endpoint_list>(list, *serialization::BinSerialization());
}

}  // namespace plx::event_routing::enumerate_handlers
