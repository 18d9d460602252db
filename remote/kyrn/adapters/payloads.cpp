#include "remote/kyrn/adapters/payloads.h"

#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_data.h"

namespace plx::adapters::payloads {

event_routing::data_ptr MakeBinary(const Bytes& bytes) {
  event_routing::data_ptr holder;
  Bytes* value = serialization::impl::StandardCreator<serialization::blob>(holder);
  if (!value) throw plx::exceptions::error(0x80004005, "The binary data type is not registered");
  *value = bytes;
  return holder;
}

const Bytes* BinaryOf(const event_routing::const_data_ptr& data) {
  return serialization::impl::StandardAccessor<serialization::blob>(data);
}

event_routing::data_ptr MakeJson(const Json::Value& value) {
  serialization::EnsureJsonDataTypeRegistered();
  event_routing::data_ptr holder;
  Json::Value* target = serialization::CreateJsonData(holder);
  if (!target) throw plx::exceptions::error(0x80004005, "The json data type is not registered");
  *target = value;
  return holder;
}

std::optional<Json::Value> JsonOf(const event_routing::const_data_ptr& data, const RoutingParameters& parameters) {
  Json::Value out;
  if (const Json::Value* value = serialization::ToJsonValue(data, out, parameters)) return *value;
  if (parameters.count("custom_as_json") != 0) return std::nullopt;
  try {
    Json::Value converted = serialization::JsonConversion()->DataToJson(data);
    if (!converted.isNull()) return converted;
  } catch (const std::exception&) {
    // Data without a JSON form is not for a JSON handler.
  }
  return std::nullopt;
}

Bytes ErrorBlock(std::int32_t code, const std::string& text) {
  Bytes block;
  const auto put = [&block](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  put(0x09834573u);
  put(static_cast<std::uint32_t>(code));
  block.insert(block.end(), text.begin(), text.end());
  return block;
}

Json::Value ErrorObject(std::int32_t code, const std::string& text) {
  if (code == 0) return Json::Value();
  Json::Value error(Json::objectValue);
  error["code"] = code;
  if (!text.empty()) error["description"] = text;
  return error;
}

}  // namespace plx::adapters::payloads
