/*
 * Converts message data between its registered form and a "json" holder, and answers questions
 * about single routing parameters. Both conversions build their result in a local and hand it to
 * the caller's `output` as the last step, so a false return leaves `output` as it was. The
 * parameter tests share one lookup that gives null for an absent name, so absence makes a test
 * false and is no error.
 */
#include "routing/rpc/data/transport_utilities.h"

#include <cstdlib>

#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "routing/module/routing_parameter_bytes.h"

namespace plx::event_routing::rpc {

namespace {

const routing_parameter_value* find(const routing_parameters& parameters, const std::string& name) {
  const auto it = parameters.find(name);
  return it == parameters.end() ? nullptr : &it->second;
}

}  // namespace

Json::Value DataToJson(const std::shared_ptr<const serialization::IDataHolder>& data) {
  return serialization::JsonConversion()->DataToJson(data);
}

bool ConvertDataToJson(const std::shared_ptr<const serialization::IDataHolder>& data,
                       std::shared_ptr<serialization::IDataHolder>& output) {
  std::shared_ptr<serialization::IDataHolder> made;
  Json::Value* value = serialization::CreateJsonData(made);
  if (!value) return false;
  // Empty data is handled after the holder is made, so even then the result is false when no
  // "json" holder can be created.
  if (!data) {
    output.reset();
    return true;
  }
  *value = DataToJson(data);
  output = std::move(made);
  return true;
}

bool ConvertDataFromJson(const std::shared_ptr<const serialization::IDataHolder>& data,
                         std::shared_ptr<serialization::IDataHolder>& output) {
  // Success with an empty `output`: a caller that needs data must look at `output` as well as at
  // the result.
  if (!data) {
    output.reset();
    return true;
  }
  const Json::Value* value = serialization::impl::AccessJsonData(data);
  if (!value) return false;
  std::shared_ptr<serialization::IDataHolder> converted = serialization::JsonConversion()->DataFromJson(*value, false);
  if (!converted) return false;
  output = std::move(converted);
  return true;
}

// False also for an empty holder, so false alone doesn't prove that there is built-in data to
// read.
bool IsCustomDataType(const std::shared_ptr<const serialization::IDataHolder>& data) {
  if (!data) return false;
  const std::string type = data->GetData().GetTypeName();
  return type != "json" && type != "string" && type != "wstring";
}

routing_parameters ParseRoutingParametersFromVector(const std::vector<std::uint8_t>& bytes) {
  return impl::DeserializeRoutingParameters(bytes.data(), bytes.size());
}

void EraseImpersonationToken(routing_parameters& parameters) {
  static const std::string name = "rpc_impersonation_token";  // made once: every received message asks
  parameters.erase(name);
}

// A parameter that is present with empty text equals an empty `text`; an absent one doesn't.
bool RoutingParameterEqualsText(const routing_parameters& parameters, const std::string& name,
                                const std::string& text) {
  const routing_parameter_value* value = find(parameters, name);
  return value && value->textValue == text;
}

bool RoutingParameterIsNoForward(const routing_parameters& parameters, const std::string& name) {
  const routing_parameter_value* value = find(parameters, name);
  return value && value->numValue == -3;
}

// The limit itself doesn't pass: with limit 5, a value of 5 gives false and 6 gives true. An
// absent parameter is false even for a negative limit; it doesn't count as 0.
bool RoutingParameterGreaterThan(const routing_parameters& parameters, const std::string& name, std::int64_t limit) {
  const routing_parameter_value* value = find(parameters, name);
  return value && value->numValue > limit;
}

bool IsNotForwarded(const routing_parameters& parameters) {
  return RoutingParameterIsNoForward(parameters, "target_session");
}

void EmptyOutputTriple(char** type_name, unsigned char** bytes, std::uint32_t* count) {
  *type_name = static_cast<char*>(std::malloc(1));
  // If the allocation fails, `*type_name` stays null, and the other two outputs are still set, so
  // the client finds no uninitialised value.
  if (*type_name) **type_name = '\0';
  *bytes = nullptr;
  *count = 0;
}

}  // namespace plx::event_routing::rpc
