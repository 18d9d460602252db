#include "routing/client/client.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "framework/mi/version_checks.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "framework/strings/conversions.h"
#include "platform/modules/modules.h"
#include "routing/cross_product/full_paths.h"

namespace plx::event_routing {

namespace {

std::string demangled_type_name(const std::exception& exception) {
  const char* mangled = typeid(exception).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : mangled;
  std::free(readable);
  return name;
}

Json::Value json_or_null(const data_ptr& holder) {
  const Json::Value* value = serialization::impl::AccessJsonData(holder);
  return value ? *value : Json::Value();
}

}  // namespace

std::shared_ptr<IModule> GetModule() { return ModuleAccess().Acquire(); }

std::shared_ptr<IEventRouting> GetEventRouting() { return GetModule()->GetEventRouting(); }

std::shared_ptr<IEventRouting> GetEventRoutingFor(const std::string& endpoint_name) {
  if (endpoint_name.empty()) return GetEventRouting();
  std::shared_ptr<IEventRouting> routing = GetModule()->GetEventRoutingFor(endpoint_name);
  mi::CheckInterfaceVersion(*routing, IEventRouting::type_name, IEventRouting::interface_version);
  return routing;
}

std::shared_ptr<IRequestRouting> GetRequestRouting() { return GetModule()->GetRequestRouting(); }

std::shared_ptr<IDriftonRouting> GetDriftonRouting() { return GetModule()->GetDriftonRouting(); }

bool SendRequest(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                 const routing_parameters& parameters) {
  return GetRequestRouting()->SendRequest(path, input, output, error, parameters);
}

bool SendJsonRequest(const std::string& path, const Json::Value& input, Json::Value& output, Json::Value& error,
                     const routing_parameters& parameters) {
  serialization::EnsureJsonDataTypeRegistered();
  data_ptr input_holder;
  if (Json::Value* value = serialization::CreateJsonData(input_holder)) {
    *value = input;
  } else {
    throw data_type_not_registered("Request", path, parameters, serialization::json_data_t::registered_name);
  }
  data_ptr output_holder;
  data_ptr error_holder;
  const bool handled = SendRequest(path, input_holder, output_holder, error_holder, parameters);
  output = json_or_null(output_holder);
  error = json_or_null(error_holder);
  return handled;
}

Json::Value RequestJsonData(const std::string& path, const routing_parameters& parameters) {
  serialization::EnsureJsonDataTypeRegistered();
  data_ptr output;
  data_ptr error;
  binding::send_generic_request(path, nullptr, output, error, parameters);
  if (error) throw request_error(path, parameters, error);
  if (!output) throw no_output_data("Request", path, parameters, serialization::json_data_t::registered_name);
  if (const Json::Value* value = serialization::impl::AccessJsonData(output)) return *value;
  Json::Value converted = serialization::JsonConversion()->DataToJson(output);
  if (converted.isNull()) {
    throw unexpected_data_type("Request", path, parameters, output->GetData().GetTypeName(),
                               serialization::json_data_t::registered_name);
  }
  return converted;
}

Json::Value RequestJson(const std::string& path) { return RequestJsonData(path + "#get_json", {}); }

void Broadcast(const std::string& path, const const_data_ptr& data, const routing_parameters& parameters) {
  Broadcast(path, data, parameters, nullptr);
}

void Broadcast(const std::string& path, const const_data_ptr& data, const routing_parameters& parameters,
               const cookie_ptr& sender) {
  GetEventRouting()->Broadcast(path, data, parameters, sender);
}

cookie_ptr RegisterEventHandler(const std::string& path, event_async_part handler, const std::string& description,
                                const std::shared_ptr<tasklib::task_queue_ifc>& queue) {
  return GetEventRouting()->RegisterEventHandler(queue, path, nullptr, std::move(handler),
                                                 HandlerDescriptionOrModule(description));
}

cookie_ptr RegisterRequestHandler(const std::string& path, request_handler handler, const std::string& description) {
  return GetRequestRouting()->RegisterRequestHandler(path, 0, std::move(handler), HandlerDescriptionOrModule(description));
}

cookie_ptr RegisterDriftonHandler(const std::string& path, drifton_handler handler, const std::string& description) {
  return GetDriftonRouting()->RegisterDriftonHandler(path, std::move(handler), HandlerDescriptionOrModule(description));
}

std::pair<std::string, routing_parameter_value> GetRoutingParameter(const routing_parameters& parameters,
                                                                    const std::string& name) {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return {};
  return *found;
}

std::string HandlerDescriptionOrModule(const std::string& description) {
  if (!description.empty()) return description;
  HMODULE self = nullptr;
  wchar_t file[260] = {};
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&HandlerDescriptionOrModule), &self)) {
    GetModuleFileNameW(self, file, 260);
  }
  return "Module: " + strings::ToUtf8(file);
}

bool CheckRequestProcessed(const std::string& path, const routing_parameters& parameters, bool handled,
                           const data_ptr& error) {
  const bool suppressed = parameters.contains("supress_not_processed_exception");
  if (handled) return suppressed || !error;
  if (suppressed) return false;
  throw request_was_not_processed(
      "Request '" + path + "' was not processed. Routing parameters: " + FormatRoutingParameters(parameters), path,
      parameters);
}

std::string FormatRoutingParameters(const routing_parameters& parameters) {
  std::string text;
  for (const auto& [name, value] : parameters) {
    if (!text.empty()) text += "; ";
    text += name + "= text: '" + value.textValue + "', number: " + std::to_string(value.numValue);
  }
  return text;
}

void ExceptionToJson(Json::Value& json, const std::exception& exception) {
  Json::Value inner(Json::objectValue);
  inner["type"] = demangled_type_name(exception);
  inner["errorMessage"] = exception.what();
  if (const auto* framework = dynamic_cast<const exceptions::detail::base*>(&exception)) {
    inner["code"] = framework->code();
  }
  json = Json::Value(Json::objectValue);
  json["type"] = "exception";
  json["exception"] = inner;
}

void CanceledExceptionToJson(Json::Value& json) {
  Json::Value inner(Json::objectValue);
  inner["type"] = "canceled_exception";
  inner["errorMessage"] = "canceled";
  json = Json::Value(Json::objectValue);
  json["type"] = "exception";
  json["exception"] = inner;
}

const std::wstring* DataToString(const const_data_ptr& holder, std::wstring& buffer) {
  if (!holder) return nullptr;
  auto* text = serialization::DataAs<serialization::string_data_t>(*holder);
  if (!text) return nullptr;
  buffer = strings::to_wide_utf8(text->Value());
  return &buffer;
}

const std::wstring* DataToWideString(const const_data_ptr& holder, std::wstring& buffer) {
  if (holder) {
    if (auto* wide = serialization::DataAs<serialization::wstring_data_t>(*holder)) {
      buffer = wide->Value();
      return &buffer;
    }
  }
  return DataToString(holder, buffer);
}

data_ptr MakeStringData(const std::string& text) {
  data_ptr holder = serialization::BinSerialization()->CreateData(serialization::string_data_t::registered_name);
  auto* data = holder ? serialization::DataAs<serialization::string_data_t>(*holder) : nullptr;
  if (!data) throw data_type_not_registered("Event", {}, {}, serialization::string_data_t::registered_name);
  data->SetValue(text);
  return holder;
}

std::wstring MakePublicEndpointName(const std::wstring& name) { return name + L"-public-endpoint"; }

}  // namespace plx::event_routing
