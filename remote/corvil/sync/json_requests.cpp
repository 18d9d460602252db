// The syncers' bus plumbing (see json_requests.h).
#include "remote/corvil/sync/json_requests.h"

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/holders/data_holder.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_data.h"
#include "routing/client/client.h"

namespace plx::corvilsync {

std::shared_ptr<tasklib::keep_registered> RegisterJsonRequestHandler(const std::string& path,
                                                                     std::function<Json::Value(const Json::Value&)> handler,
                                                                     const std::string& description) {
  serialization::EnsureJsonDataTypeRegistered();
  return event_routing::RegisterRequestHandler(
      path,
      [handler = std::move(handler)](const std::string&, const event_routing::const_data_ptr& input,
                                     event_routing::data_ptr& output, event_routing::data_ptr& error,
                                     const event_routing::routing_parameters& parameters) {
        Json::Value content;
        const Json::Value* json = input ? serialization::ToJsonValue(input, content, parameters) : nullptr;
        try {
          const Json::Value answer = handler(json ? *json : Json::Value::nullSingleton());
          if (Json::Value* out = serialization::CreateJsonData(output)) *out = answer;
        } catch (const std::exception& e) {
          if (Json::Value* out = serialization::CreateJsonData(error)) event_routing::ExceptionToJson(*out, e);
        }
        return true;
      },
      description);
}

event_routing::data_ptr MakeWideStringData(const std::wstring& text) {
  event_routing::data_ptr holder = serialization::BinSerialization()->CreateData(serialization::wstring_data_t::registered_name);
  auto* data = holder ? serialization::DataAs<serialization::wstring_data_t>(*holder) : nullptr;
  if (!data) return nullptr;
  data->SetValue(text);
  return holder;
}

}  // namespace plx::corvilsync
