// The outcome of one ask to resend, published in the asking process as the data of
// "event_routing.rpc.ask_to_resend_to_me.succeeded" or ".failed": the connection strings of the asking and
// of the asked endpoint, the full path that was asked and the status (0 success). Registered as
// "struct plx::event_routing::rpc::event::ask_to_resend_to_me_result"; binary: u32 UTF-16 units + units,
// twice, u32 length + the path, u32 result; JSON: an object with the four members, each required.
//
// Threading: plain values; the registration may run on any thread.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/binary_encodings.h"

namespace plx::event_routing::rpc::event {

struct ask_to_resend_to_me_result {
  static constexpr const char* data_type_name = "struct plx::event_routing::rpc::event::ask_to_resend_to_me_result";

  std::wstring this_endpoint_connection_str;
  std::wstring other_endpoint_connection_str;
  std::string path_mask;
  std::uint32_t result = 0;
  bool operator==(const ask_to_resend_to_me_result&) const = default;
};

void Serialize(serialization::out_stream_ifc& out, const ask_to_resend_to_me_result& value);
void Deserialize(serialization::in_stream_ifc& in, ask_to_resend_to_me_result& value);
void ToJson(Json::Value& out, const ask_to_resend_to_me_result& value);
// Throws exceptions::error naming the first member that is absent or not of its JSON type.
void FromJson(const Json::Value& json, ask_to_resend_to_me_result& value);

// Binary and JSON, into `list`.
void RegisterAskToResendResult(tasklib::registrations& list);

}  // namespace plx::event_routing::rpc::event
