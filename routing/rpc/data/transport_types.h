// The composite data types that the transport itself carries, with their binary and JSON forms and their
// registered names (the texts of the wire, never run-time type names):
// - `TypedBytes`: a type name and the bytes of a value of that type (the input of
//   "event_routing.translate_bin_to_json"); binary: u32 length + the name, u32 count + the bytes; JSON: an
//   array of 2: the name, then an array of the byte values.
// - `JsonResult`: a JSON value paired with two ignored elements (its output); binary: u32 length + the value
//   written compactly; JSON: [value, [null, null]].
// `WriteJsonValue` and `ReadJsonValue` are the binary form of a JSON value. JSON text is UTF-8: a value with a
// string or member name that is not (raw bytes, an encoded surrogate) has no such form and is refused both when
// written and when read, where the writer would otherwise turn its bytes into other characters.
//
// Threading: plain values and pure functions.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/binary_encodings.h"

namespace plx::event_routing::rpc {

struct TypedBytes {
  static constexpr const char* data_type_name =
      "class std::tuple<class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >,"
      "class std::vector<unsigned char,class std::allocator<unsigned char> > >";
  std::string type_name;
  std::vector<std::uint8_t> bytes;
  bool operator==(const TypedBytes&) const = default;
};

struct JsonResult {
  static constexpr const char* data_type_name =
      "struct std::pair<class Json::Value,class std::tuple<struct std::_Ignore const ,struct std::_Ignore const > >";
  Json::Value value;
  bool operator==(const JsonResult&) const = default;
};

// Throws exceptions::error "Cannot write JSON data: the string \"<string>\" is not UTF-8".
void WriteJsonValue(const Json::Value& value, serialization::out_stream_ifc& out);
// Throws exceptions::error "Invalid JSON data: <parser's message>\nOriginal string: <text>", or for a string that
// is not UTF-8 "Invalid JSON data: the string \"<string>\" is not UTF-8\nOriginal string: <text>".
Json::Value ReadJsonValue(serialization::in_stream_ifc& in);

void Serialize(serialization::out_stream_ifc& out, const TypedBytes& value);
void Deserialize(serialization::in_stream_ifc& in, TypedBytes& value);
void ToJson(Json::Value& out, const TypedBytes& value);
void FromJson(const Json::Value& json, TypedBytes& value);

void Serialize(serialization::out_stream_ifc& out, const JsonResult& value);
void Deserialize(serialization::in_stream_ifc& in, JsonResult& value);
void ToJson(Json::Value& out, const JsonResult& value);
void FromJson(const Json::Value& json, JsonResult& value);

// Registers both types, binary and JSON, into `list`.
void RegisterTransportTypes(tasklib::registrations& list);

}  // namespace plx::event_routing::rpc
