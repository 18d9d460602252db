// The JSON forms of the settings event payloads and of the value variant, for peers that exchange JSON
// instead of the binary form: the value as [kind, value] (kind 0 null, 1 boolean, 2 to 5 numbers, 6 and 7
// strings, 8 an array of strings, 9 an array of bytes 0 to 255; a null kind counts as 0), the change-value
// tuple as [path, value], the announce tuple as [[path, ...]], the empty tuple as []. An empty holder is
// written as null and null reads as no holder. Failures are plx::exceptions::error with the serialization
// framework's texts (code -1, 13 for a kind out of range, the element count for a wrong array size); the
// JSON library's own conversion errors pass through unchanged.
//
// Threading: pure functions; the registration follows the JSON conversion module's rules.
#pragma once

#include <json/json.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/registrations/registrations.h"
#include "framework/serialization/holders/data_holder.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/settings/src/property/bus/event_payloads.h"
#include "settings/values/value.h"

namespace plx::settings {

void ValueToJson(Json::Value& out, const settings_lite::ValueVariant& value);
void ValueFromJson(const Json::Value& json, settings_lite::ValueVariant& value);

void PayloadToJson(Json::Value& out, const EmptyEventTuple& payload);
void PayloadToJson(Json::Value& out, const AnnounceTuple& payload);
void PayloadToJson(Json::Value& out, const ChangeValueTuple& payload);
void PayloadFromJson(const Json::Value& json, EmptyEventTuple& payload);
void PayloadFromJson(const Json::Value& json, AnnounceTuple& payload);
void PayloadFromJson(const Json::Value& json, ChangeValueTuple& payload);

// Registers the tuple's to-JSON and from-JSON functions under its registered name, the cookie into `list`.
template <event_payload Tuple>
void RegisterJsonConversion(tasklib::registrations& list, serialization::IJsonConversionModule& module);

// The tuple of an event's data that arrived in a "json" holder: an envelope (format marker not checked) is
// read when it names the tuple's type and gives nothing when it names another; any other JSON value is read
// as the tuple itself. Nothing for an empty holder or one of another type.
template <event_payload Tuple>
std::optional<Tuple> ReadJsonEventPayload(const std::shared_ptr<const serialization::IDataHolder>& holder);

}  // namespace plx::settings
