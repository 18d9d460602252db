// Small operations on routing parameters and message data that the transport applies before a message
// crosses to another process, and the empty output triple of its server routines.
//
// Threading: pure functions.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/serialization/holders/data_holder.h"
#include "routing/routing_parameters.h"

namespace plx::event_routing::rpc {

// The data's JSON form (its typed envelope, from the JSON conversion module), null when there is none.
Json::Value DataToJson(const std::shared_ptr<const serialization::IDataHolder>& data);
// A new "json" holder with the data's JSON form into `output` (empty for empty data); false, with `output`
// left alone, when no "json" holder can be made.
bool ConvertDataToJson(const std::shared_ptr<const serialization::IDataHolder>& data,
                       std::shared_ptr<serialization::IDataHolder>& output);
// The registered data that the "json" holder's value stands for, into `output`: empty input gives empty
// output; false when the input is no "json" holder or its value makes no data here.
bool ConvertDataFromJson(const std::shared_ptr<const serialization::IDataHolder>& data,
                         std::shared_ptr<serialization::IDataHolder>& output);
// Data (a non-empty holder) that is none of "json", "string" and "wstring".
bool IsCustomDataType(const std::shared_ptr<const serialization::IDataHolder>& data);
// Throws the bus's error for malformed bytes.
routing_parameters ParseRoutingParametersFromVector(const std::vector<std::uint8_t>& bytes);
void EraseImpersonationToken(routing_parameters& parameters);
bool RoutingParameterEqualsText(const routing_parameters& parameters, const std::string& name,
                                const std::string& text);
bool RoutingParameterIsNoForward(const routing_parameters& parameters, const std::string& name);
bool RoutingParameterGreaterThan(const routing_parameters& parameters, const std::string& name, std::int64_t value);
// "target_session" is -3: the message stays in this process.
bool IsNotForwarded(const routing_parameters& parameters);
// A `malloc`ed empty text, no bytes and count 0, for the client to release in one way.
void EmptyOutputTriple(char** type_name, unsigned char** bytes, std::uint32_t* count);

}  // namespace plx::event_routing::rpc
