#include "remote/kyrn/adapters/event_routing_impl.h"

#include <utility>

#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_data.h"
#include "remote/kyrn/adapters/payloads.h"
#include "remote/kyrn/json_text.h"
#include "routing/client/client.h"
#include "routing/rpc/data/sender_info.h"
#include "routing/rpc/rpc_module.h"
#include "tasks/cancel/cancellation.h"

namespace plx::adapters {

namespace {

constexpr std::int32_t k_e_fail = static_cast<std::int32_t>(0x80004005);

// The bus's answer, with "nobody answered" as false rather than its exception.
bool SendToBus(const std::string& path, const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
               event_routing::data_ptr& error, const RoutingParameters& parameters) {
  try {
    return event_routing::SendRequest(path, input, output, error, parameters);
  } catch (const event_routing::request_was_not_processed&) {
    return false;
  }
}

void SetJsonError(event_routing::data_ptr& error, const Json::Value& value) { error = payloads::MakeJson(value); }

}  // namespace

namespace exceptions {

namespace {

std::string DescriptionOf(const Json::Value& error) {
  const Json::Value& description = error.isObject() ? error["description"] : Json::Value::nullSingleton();
  return description.isNull() ? std::string("ER failure description is missing") : description.asString();
}

std::int32_t CodeOf(const Json::Value& error) {
  const Json::Value& code = error.isObject() ? error["code"] : Json::Value::nullSingleton();
  return code.isIntegral() ? static_cast<std::int32_t>(code.asInt64()) : k_e_fail;
}

}  // namespace

EventRoutingError::EventRoutingError(const Json::Value& error)
    : plx::exceptions::error(CodeOf(error), DescriptionOf(error).c_str()) {}

}  // namespace exceptions

EventRoutingImpl::EventRoutingImpl() : running_(std::make_shared<RunningHandlers>()) {}

EventRoutingImpl::~EventRoutingImpl() { StopAsyncRequestHandlers(); }

Bytes EventRoutingImpl::SendBinRequest(const std::string& path, const Bytes& request, Bytes& error) {
  event_routing::data_ptr output;
  event_routing::data_ptr error_data;
  const bool sent = SendToBus(path, payloads::MakeBinary(request), output, error_data, {});
  Bytes result;
  error.clear();
  if (const Bytes* bytes = payloads::BinaryOf(output)) result = *bytes;
  if (const Bytes* bytes = payloads::BinaryOf(error_data)) error = *bytes;
  if (!sent && error.empty()) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, k_e_fail, "SendBinRequest to {} returned false.",
                                 path);
  }
  return result;
}

Cookie EventRoutingImpl::AddBinaryRequestHandler(const std::string& path, BinaryRequestHandler handler) {
  return event_routing::RegisterRequestHandler(
      path,
      [handler = std::move(handler)](const std::string&, const event_routing::const_data_ptr& input,
                                     event_routing::data_ptr& output, event_routing::data_ptr& error,
                                     const RoutingParameters&) {
        static const Bytes none;
        const Bytes* request = input ? payloads::BinaryOf(input) : &none;
        if (!request) return false;
        try {
          const Bytes response = handler(*request);
          if (!response.empty()) output = payloads::MakeBinary(response);
        } catch (const plx::exceptions::detail::base& e) {
          error = payloads::MakeBinary(payloads::ErrorBlock(e.code(), e.what()));
        } catch (const std::exception& e) {
          error = payloads::MakeBinary(payloads::ErrorBlock(k_e_fail, e.what()));
        }
        return true;
      },
      "Kyrn event-routing adapter: binary request handler");
}

void EventRoutingImpl::SendBinEvent(const std::string& path, const Bytes& data, const RoutingParameters& parameters) {
  event_routing::Broadcast(path, payloads::MakeBinary(data), parameters);
}

Cookie EventRoutingImpl::AddBinaryEventHandler(const std::string& path, BinaryEventHandler handler) {
  return event_routing::GetEventRouting()->RegisterEventHandler(
      nullptr, path, nullptr,
      [handler = std::move(handler)](const std::string&, const event_routing::const_data_ptr& data,
                                     const RoutingParameters& parameters) {
        if (!data) return handler({}, parameters);
        event_routing::const_data_ptr binary = data;
        if (parameters.count("custom_as_json") != 0) {
          // The transport carried a binary holder as its JSON envelope.
          const Json::Value* envelope = serialization::impl::AccessJsonData(data);
          if (!envelope) return;
          try {
            binary = serialization::JsonConversion()->DataFromJson(*envelope, false);
          } catch (const std::exception&) {
            return;
          }
        }
        if (const Bytes* bytes = payloads::BinaryOf(binary)) handler(*bytes, parameters);
      },
      {});
}

Json::Value EventRoutingImpl::SendJsonRequest(const std::string& path, const Json::Value& request,
                                              const RoutingParameters& parameters) {
  event_routing::data_ptr output;
  event_routing::data_ptr error;
  const bool handled = SendToBus(path, payloads::MakeJson(request), output, error, parameters);
  const std::optional<Json::Value> error_json = error ? payloads::JsonOf(error, {}) : std::nullopt;
  if (error_json && !error_json->isNull()) throw exceptions::EventRoutingError(*error_json);
  if (!handled) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, k_e_fail, "SendJsonRequest to {} returned false.",
                                 path);
  }
  const std::optional<Json::Value> response = output ? payloads::JsonOf(output, {}) : std::nullopt;
  return response ? *response : Json::Value();
}

Cookie EventRoutingImpl::AddJsonRequestHandler(const std::string& path, JsonHandler handler) {
  return event_routing::RegisterRequestHandler(
      path,
      [handler = std::move(handler)](const std::string&, const event_routing::const_data_ptr& input,
                                     event_routing::data_ptr& output, event_routing::data_ptr& error,
                                     const RoutingParameters& parameters) {
        const std::optional<Json::Value> request = payloads::JsonOf(input, parameters);
        if (!request) return false;
        try {
          output = payloads::MakeJson(handler(*request, parameters));
        } catch (const plx::exceptions::detail::base& e) {
          SetJsonError(error, payloads::ErrorObject(e.code(), e.what()));
        } catch (const tasklib::canceled_exception&) {
          Json::Value json;
          event_routing::CanceledExceptionToJson(json);
          SetJsonError(error, json);
        } catch (const std::exception& e) {
          Json::Value json;
          event_routing::ExceptionToJson(json, e);
          SetJsonError(error, json);
        }
        return true;
      },
      "Kyrn event-routing adapter: JSON request handler");
}

Json::Value EventRoutingImpl::SendJsonDrifton(const std::string& path, const Json::Value& data,
                                              const RoutingParameters& parameters) {
  event_routing::data_ptr output;
  event_routing::data_ptr error;
  event_routing::GetDriftonRouting()->SendDrifton(path, payloads::MakeJson(data), output, error, parameters);
  const Json::Value error_json = error ? payloads::JsonOf(error, {}).value_or(Json::Value()) : Json::Value();
  if (error_json.isObject() && error_json.isMember("code")) throw exceptions::EventRoutingError(error_json);
  if (error_json.isNull()) return output ? payloads::JsonOf(output, {}).value_or(Json::Value()) : Json::Value();
  throw plx::exceptions::error(plx::exceptions::error_formatted, k_e_fail,
                               "Failed to send json drifton to {} received error: {}", path,
                               lumic::ToJsonText(error_json, false));
}

Cookie EventRoutingImpl::AddJsonDriftonHandler(const std::string& path, JsonHandler handler) {
  return event_routing::GetDriftonRouting()->RegisterDriftonHandler(
      path,
      [handler = std::move(handler)](const std::string&, const event_routing::const_data_ptr& input,
                                     event_routing::data_ptr& output, event_routing::data_ptr& error,
                                     const RoutingParameters& parameters) {
        const std::optional<Json::Value> data = payloads::JsonOf(input, parameters);
        if (!data) return;
        // Exceptions other than the framework's are added to what earlier handlers of the drifton left.
        const auto append = [&error](const Json::Value& entry) {
          Json::Value list = error ? payloads::JsonOf(error, {}).value_or(Json::Value()) : Json::Value();
          if (!list.isNull() && !list.isArray()) {
            Json::Value first = list;
            list = Json::Value(Json::arrayValue);
            list.append(first);
          }
          if (list.isNull()) list = Json::Value(Json::arrayValue);
          list.append(entry);
          SetJsonError(error, list);
        };
        try {
          const Json::Value result = handler(*data, parameters);
          if (!result.isNull()) output = payloads::MakeJson(result);
        } catch (const plx::exceptions::detail::base& e) {
          SetJsonError(error, payloads::ErrorObject(e.code(), e.what()));
        } catch (const tasklib::canceled_exception&) {
          Json::Value json;
          event_routing::CanceledExceptionToJson(json);
          append(json);
        } catch (const std::exception& e) {
          Json::Value json;
          event_routing::ExceptionToJson(json, e);
          append(json);
        }
      },
      {});
}

void EventRoutingImpl::SendJsonEvent(const std::string& path, const Json::Value& data,
                                     const RoutingParameters& parameters) {
  event_routing::Broadcast(path, payloads::MakeJson(data), parameters);
}

void EventRoutingImpl::SendAdHocJsonEvent(const std::string& path, const Json::Value& data,
                                          const RoutingParameters& parameters) {
  event_routing::rpc::RpcModuleInterface().Acquire()->BroadcastAdHocEvent(path, payloads::MakeJson(data),
                                                                           parameters);
}

namespace {

Cookie RegisterJsonEvents(const std::shared_ptr<event_routing::IEventRouting>& routing, const std::string& path,
                          JsonEventHandler handler, const std::string& description) {
  return routing->RegisterEventHandler(
      nullptr, path, nullptr,
      [handler = std::move(handler)](const std::string&, const event_routing::const_data_ptr& data,
                                     const RoutingParameters& parameters) {
        if (const std::optional<Json::Value> json = payloads::JsonOf(data, parameters)) handler(*json, parameters);
      },
      description);
}

}  // namespace

Cookie EventRoutingImpl::AddJsonEventHandler(const std::string& routing, const std::string& path,
                                             JsonEventHandler handler) {
  return RegisterJsonEvents(event_routing::GetEventRoutingFor(routing), path, std::move(handler),
                            "Kyrn event-routing adapter: JSON event handler of " + routing);
}

Cookie EventRoutingImpl::AddJsonEventHandler(const std::string& path, JsonEventHandler handler) {
  return RegisterJsonEvents(event_routing::GetEventRouting(), path, std::move(handler),
                            "Kyrn event-routing adapter: JSON event handler");
}

Cookie EventRoutingImpl::ImpersonateSender(const RoutingParameters& parameters) const {
  auto holder = std::make_unique<event_routing::rpc::ImpersonateSender>(parameters);
  return tasklib::make_reg_cookie([holder = std::move(holder)]() mutable { holder.reset(); });
}

}  // namespace plx::adapters
