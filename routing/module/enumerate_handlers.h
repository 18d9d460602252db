// The answers of the requests "event_routing.enumerate_handlers" and "event_routing.enumerate_handlers2":
// handler lists per message kind (and per named endpoint), in binary (fields in order, numbers as 4 bytes,
// texts and lists with a 4-byte length or count) and JSON (the member names as keys; `handler_type` as
// {"value", "name"}). Each answer is a pair of its list and an empty tuple: in JSON [list, []].
//
// Threading: plain values and pure functions.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/blob_streams.h"
#include "framework/serialization/json/json_composites.h"
#include "framework/serialization/holders/type_names.h"

namespace plx::event_routing::enumerate_handlers {

enum class handler_type : std::int32_t { undefined = 0, event = 1, request = 2, drifton = 3 };

struct handler_entry {
  std::string path;
  std::string description;
  bool operator==(const handler_entry&) const = default;
};

struct handler_list {
  handler_type type = handler_type::undefined;
  std::vector<handler_entry> handlers;
  bool operator==(const handler_list&) const = default;
};

struct handler_list_2 {
  handler_type type = handler_type::undefined;
  std::vector<handler_entry> handlers;
  std::string channelId;
  bool operator==(const handler_list_2&) const = default;
};

struct endpoint_entry {
  std::string endpoint_name;
  std::vector<handler_list> handler_lists;
  bool operator==(const endpoint_entry&) const = default;
};

// The answer of the bus-wide enumeration drifton: one entry per endpoint it passed.
struct endpoint_list {
  static constexpr const char* data_type_name = "struct plx::event_routing::enumerate_handlers::endpoint_list";
  std::vector<endpoint_entry> endpoints;
  bool operator==(const endpoint_list&) const = default;
};

using enumerate_answer = std::pair<std::vector<handler_list>, std::tuple<>>;
using enumerate_answer_2 = std::pair<std::vector<handler_list_2>, std::tuple<>>;

inline constexpr const char* k_enumerate_answer_type =
    "struct std::pair<class std::vector<struct plx::event_routing::enumerate_handlers::handler_list,"
    "class std::allocator<struct plx::event_routing::enumerate_handlers::handler_list> >,class std::tuple<> >";
inline constexpr const char* k_enumerate_answer_2_type =
    "struct std::pair<class std::vector<struct plx::event_routing::enumerate_handlers::handler_list_2,"
    "class std::allocator<struct plx::event_routing::enumerate_handlers::handler_list_2> >,class std::tuple<> >";

void Serialize(serialization::out_stream_ifc& out, handler_type value);
void Deserialize(serialization::in_stream_ifc& in, handler_type& value);
void Serialize(serialization::out_stream_ifc& out, const handler_entry& value);
void Deserialize(serialization::in_stream_ifc& in, handler_entry& value);
void Serialize(serialization::out_stream_ifc& out, const handler_list& value);
void Deserialize(serialization::in_stream_ifc& in, handler_list& value);
void Serialize(serialization::out_stream_ifc& out, const handler_list_2& value);
void Deserialize(serialization::in_stream_ifc& in, handler_list_2& value);
void Serialize(serialization::out_stream_ifc& out, const endpoint_entry& value);
void Deserialize(serialization::in_stream_ifc& in, endpoint_entry& value);
void Serialize(serialization::out_stream_ifc& out, const endpoint_list& value);
void Deserialize(serialization::in_stream_ifc& in, endpoint_list& value);
void Serialize(serialization::out_stream_ifc& out, const enumerate_answer& value);
void Deserialize(serialization::in_stream_ifc& in, enumerate_answer& value);
void Serialize(serialization::out_stream_ifc& out, const enumerate_answer_2& value);
void Deserialize(serialization::in_stream_ifc& in, enumerate_answer_2& value);

void ToJson(Json::Value& out, const handler_entry& value);
void FromJson(const Json::Value& json, handler_entry& value);
void ToJson(Json::Value& out, const handler_list& value);
void FromJson(const Json::Value& json, handler_list& value);
void ToJson(Json::Value& out, const handler_list_2& value);
void FromJson(const Json::Value& json, handler_list_2& value);
void ToJson(Json::Value& out, const endpoint_entry& value);
void FromJson(const Json::Value& json, endpoint_entry& value);
void ToJson(Json::Value& out, const endpoint_list& value);
void FromJson(const Json::Value& json, endpoint_list& value);
void ToJson(Json::Value& out, const enumerate_answer& value);
void FromJson(const Json::Value& json, enumerate_answer& value);
void ToJson(Json::Value& out, const enumerate_answer_2& value);
void FromJson(const Json::Value& json, enumerate_answer_2& value);

// Registers both answer types, binary and JSON, into `list`.
void RegisterAnswerTypes(tasklib::registrations& list);
// Registers endpoint_list, binary and JSON, into `list`.
void RegisterEndpointListType(tasklib::registrations& list);

}  // namespace plx::event_routing::enumerate_handlers

namespace plx::serialization {

template <>
struct readable_type_name<event_routing::enumerate_handlers::enumerate_answer> {
  static constexpr const char* value = event_routing::enumerate_handlers::k_enumerate_answer_type;
};
template <>
struct readable_type_name<event_routing::enumerate_handlers::enumerate_answer_2> {
  static constexpr const char* value = event_routing::enumerate_handlers::k_enumerate_answer_2_type;
};

namespace impl {
template <>
struct EnumConversionMaps<event_routing::enumerate_handlers::handler_type> {
  using E = event_routing::enumerate_handlers::handler_type;
  static constexpr const char* type_name = "enum plx::event_routing::enumerate_handlers::handler_type";
  static constexpr std::pair<E, const char*> table[] = {
      {E::undefined, "undefined"}, {E::event, "event"}, {E::request, "request"}, {E::drifton, "drifton"}};
};
}  // namespace impl

}  // namespace plx::serialization
