#include "routing/rpc/data/composite_types.h"

#include <mutex>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_scalars.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/register_type.h"

namespace plx::event_routing::rpc {

void Serialize(serialization::out_stream_ifc& out, const registered_flag& value) {
  serialization::Serialize(out, value.value);
}
void Deserialize(serialization::in_stream_ifc& in, registered_flag& value) { serialization::Deserialize(in, value.value); }

void ToJson(Json::Value& out, const registered_flag& value) {
  out = Json::Value(Json::arrayValue);
  out.append(value.value);
  Json::Value ignored;
  ToJson(ignored, ignore_tuple<2>{});
  out.append(ignored);
}

void FromJson(const Json::Value& json, registered_flag& value) {
  if (!json.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
  if (json.size() != 2) throw exceptions::error("plx::serialization::FromJson: Array size should be exactly 2.");
  serialization::FromJson(json[0], value.value);
  ignore_tuple<2> ignored;
  FromJson(json[1], ignored);
}

void EnsureCompositeTypesRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    tasklib::registrations& list = serialization::ModuleTypeRegistrations();
    const auto module = serialization::BinSerialization();
    using serialization::serialization_traits_impl::register_type;
    register_type<string_tuple<1>>(list, *module);
    register_type<string_tuple<2>>(list, *module);
    register_type<string_tuple<3>>(list, *module);
    register_type<ignore_tuple<1>>(list, *module);
    register_type<ignore_tuple<2>>(list, *module);
    register_type<ignore_tuple<3>>(list, *module);
    register_type<registered_flag>(list, *module);
  });
}

}  // namespace plx::event_routing::rpc
