// The records that a monitored process sends to a subscribed monitor, one per message: an event's, a
// request's and a drifton's, each carried as the data type of a tuple with the record as its only member.
// Binary: the fields in order (texts with a u32 length, wide texts in UTF-16 units, optionals behind a flag
// byte, JSON values as compact text, routing parameters as a counted map in key order, the handling
// information in place). JSON: the tuple is a one-element array of the record object.
//
// Threading: plain values and pure functions; the registration runs once per process.
#pragma once

#include <json/json.h>

#include <optional>
#include <string>

#include "framework/serialization/binary/binary_encodings.h"
#include "routing/monitor/handling_info.h"
#include "routing/routing_parameters.h"
#include "routing/rpc/data/remote_exception_data.h"

namespace plx::event_routing::rpc {

struct EventMonitoringEventData2 {
  std::string path;
  std::optional<Json::Value> data;
  routing_parameters routingParameters;
  std::wstring sender;
  monitor::event_handling_info_2 handlingInfo;
};

// A request's or a drifton's record; they differ only in their handling information.
template <class Info>
struct CallMonitoringEventData {
  std::string path;
  std::optional<Json::Value> inData;
  std::optional<Json::Value> outData;
  std::optional<Json::Value> errData;
  routing_parameters routingParameters;
  std::wstring sender;
  Info handlingInfo;
  std::optional<remote_exception_data> exception;
};
using RequestMonitoringEventData3 = CallMonitoringEventData<monitor::request_handling_info_3>;
using DriftonMonitoringEventData3 = CallMonitoringEventData<monitor::drifton_handling_info_3>;

// The one-element tuples that travel.
struct EventMonitoringTuple {
  static constexpr const char* data_type_name = "class std::tuple<struct plx::event_routing::rpc::EventMonitoringEventData2>";
  EventMonitoringEventData2 record;
};
struct RequestMonitoringTuple {
  static constexpr const char* data_type_name =
      "class std::tuple<struct plx::event_routing::rpc::RequestMonitoringEventData3>";
  RequestMonitoringEventData3 record;
};
struct DriftonMonitoringTuple {
  static constexpr const char* data_type_name =
      "class std::tuple<struct plx::event_routing::rpc::DriftonMonitoringEventData3>";
  DriftonMonitoringEventData3 record;
};

void Serialize(serialization::out_stream_ifc& out, const EventMonitoringTuple& value);
void Deserialize(serialization::in_stream_ifc& in, EventMonitoringTuple& value);
void ToJson(Json::Value& out, const EventMonitoringTuple& value);
void FromJson(const Json::Value& json, EventMonitoringTuple& value);
void Serialize(serialization::out_stream_ifc& out, const RequestMonitoringTuple& value);
void Deserialize(serialization::in_stream_ifc& in, RequestMonitoringTuple& value);
void ToJson(Json::Value& out, const RequestMonitoringTuple& value);
void FromJson(const Json::Value& json, RequestMonitoringTuple& value);
void Serialize(serialization::out_stream_ifc& out, const DriftonMonitoringTuple& value);
void Deserialize(serialization::in_stream_ifc& in, DriftonMonitoringTuple& value);
void ToJson(Json::Value& out, const DriftonMonitoringTuple& value);
void FromJson(const Json::Value& json, DriftonMonitoringTuple& value);

// Registers the three tuple types, binary and JSON, into the process's type registrations, once.
void EnsureMonitoringTypesRegistered();

}  // namespace plx::event_routing::rpc
