#include "routing/rpc/data/transport_types.h"

#include <memory>
#include <tuple>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json_values.h"
#include "framework/serialization/register_type.h"

namespace plx::event_routing::rpc {

void WriteJsonValue(const Json::Value& value, serialization::out_stream_ifc& out) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  serialization::Serialize(out, Json::writeString(builder, value));
}

Json::Value ReadJsonValue(serialization::in_stream_ifc& in) {
  std::string text;
  serialization::Deserialize(in, text);
  Json::Value value;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    throw exceptions::error(exceptions::error_formatted, "Invalid JSON data: {}\nOriginal string: {}", errors, text);
  }
  return value;
}

void Serialize(serialization::out_stream_ifc& out, const TypedBytes& value) {
  serialization::Serialize(out, value.type_name);
  serialization::SerializeSeqContainer(out, value.bytes);
}

void Deserialize(serialization::in_stream_ifc& in, TypedBytes& value) {
  serialization::Deserialize(in, value.type_name);
  serialization::DeserializeSeqContainer(in, value.bytes);
}

void ToJson(Json::Value& out, const TypedBytes& value) {
  serialization::ToJson(out, std::tuple<std::string, std::vector<unsigned char>>(value.type_name, value.bytes));
}

void FromJson(const Json::Value& json, TypedBytes& value) {
  std::tuple<std::string, std::vector<unsigned char>> read;
  serialization::FromJson(json, read);
  value.type_name = std::move(std::get<0>(read));
  value.bytes = std::move(std::get<1>(read));
}

void Serialize(serialization::out_stream_ifc& out, const JsonResult& value) { WriteJsonValue(value.value, out); }

void Deserialize(serialization::in_stream_ifc& in, JsonResult& value) { value.value = ReadJsonValue(in); }

void ToJson(Json::Value& out, const JsonResult& value) {
  out = Json::Value(Json::arrayValue);
  out.append(value.value);
  Json::Value ignored(Json::arrayValue);
  ignored.append(Json::Value());
  ignored.append(Json::Value());
  out.append(ignored);
}

void FromJson(const Json::Value& json, JsonResult& value) {
  if (!json.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
  if (json.size() != 2) throw exceptions::error("plx::serialization::FromJson: Array size should be exactly 2.");
  const Json::Value& ignored = json[1];
  // The ignored elements take any value, but there must be two of them.
  if (!ignored.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
  if (ignored.size() != 2) {
    throw exceptions::error(static_cast<int>(ignored.size()),
                            "plx::serialization::FromJson: Array size is not he same as tuple size.");
  }
  value.value = json[0];
}

void RegisterTransportTypes(tasklib::registrations& list) {
  const auto module = serialization::BinSerialization();
  serialization::serialization_traits_impl::register_type<TypedBytes>(list, *module);
  serialization::serialization_traits_impl::register_type<JsonResult>(list, *module);
}

}  // namespace plx::event_routing::rpc
