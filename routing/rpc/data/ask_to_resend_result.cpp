#include "routing/rpc/data/ask_to_resend_result.h"

#include "framework/serialization/json/json_values.h"
#include "framework/serialization/register_type.h"

namespace plx::event_routing::rpc::event {

void Serialize(serialization::out_stream_ifc& out, const ask_to_resend_to_me_result& value) {
  serialization::Serialize(out, value.this_endpoint_connection_str);
  serialization::Serialize(out, value.other_endpoint_connection_str);
  serialization::Serialize(out, value.path_mask);
  serialization::Serialize(out, value.result);
}

void Deserialize(serialization::in_stream_ifc& in, ask_to_resend_to_me_result& value) {
  serialization::Deserialize(in, value.this_endpoint_connection_str);
  serialization::Deserialize(in, value.other_endpoint_connection_str);
  serialization::Deserialize(in, value.path_mask);
  serialization::Deserialize(in, value.result);
}

void ToJson(Json::Value& out, const ask_to_resend_to_me_result& value) {
  out = Json::Value(Json::objectValue);
  serialization::ToJson(out["this_endpoint_connection_str"], value.this_endpoint_connection_str);
  serialization::ToJson(out["other_endpoint_connection_str"], value.other_endpoint_connection_str);
  out["path_mask"] = value.path_mask;
  out["result"] = static_cast<Json::UInt>(value.result);
}

void FromJson(const Json::Value& json, ask_to_resend_to_me_result& value) {
  using serialization::impl::FromRequiredJsonMember;
  FromRequiredJsonMember(value.this_endpoint_connection_str, json, "this_endpoint_connection_str");
  FromRequiredJsonMember(value.other_endpoint_connection_str, json, "other_endpoint_connection_str");
  FromRequiredJsonMember(value.path_mask, json, "path_mask");
  FromRequiredJsonMember(value.result, json, "result");
}

void RegisterAskToResendResult(tasklib::registrations& list) {
  serialization::serialization_traits_impl::register_type<ask_to_resend_to_me_result>(
      list, *serialization::BinSerialization());
}

}  // namespace plx::event_routing::rpc::event
