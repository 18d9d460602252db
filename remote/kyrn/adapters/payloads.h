// The payloads of the event-routing adapter on the bus: "binary" and "json" data holders, the JSON form of any
// typed data a handler receives, the binary error block and the error object.
//
// Threading: pure functions.
#pragma once

#include <json/json.h>

#include <optional>
#include <string>

#include "remote/kyrn/adapters/event_routing.h"
#include "routing/interfaces.h"

namespace plx::adapters::payloads {

event_routing::data_ptr MakeBinary(const Bytes& bytes);
// The bytes of "binary" data; null for other data or none.
const Bytes* BinaryOf(const event_routing::const_data_ptr& data);
event_routing::data_ptr MakeJson(const Json::Value& value);
// The value of "json" data (unwrapped when the parameters carry "custom_as_json"), the JSON form of other
// typed data, null JSON for no data; nothing when the data has no JSON form.
std::optional<Json::Value> JsonOf(const event_routing::const_data_ptr& data, const RoutingParameters& parameters);

// Marker 0x09834573, the code, then the text, little-endian, no terminator.
Bytes ErrorBlock(std::int32_t code, const std::string& text);
// {"code", "description"}: null for code 0, "description" only for a text.
Json::Value ErrorObject(std::int32_t code, const std::string& text);

}  // namespace plx::adapters::payloads
