#include "routing/rpc/data/monitoring_data.h"

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_values.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/serialization/register_type.h"
#include "framework/strings/conversions.h"
#include "routing/rpc/data/transport_types.h"

namespace plx::serialization::impl {
template <>
struct EnumConversionMaps<event_routing::monitor::request_handling_phase> {
  using E = event_routing::monitor::request_handling_phase;
  static constexpr const char* type_name = "enum plx::event_routing::monitor::request_handling_phase";
  static constexpr std::pair<E, const char*> table[] = {
      {E::beforeHandling, "beforeHandling"}, {E::localHandlers, "localHandlers"},
      {E::allHandlers, "allHandlers"},       {E::fallbackHandlers, "fallbackHandlers"},
      {E::finished, "finished"},             {E::redirectionHandlers, "redirectionHandlers"},
      {E::rpc, "rpc"}};
};
}  // namespace plx::serialization::impl

namespace plx::event_routing::rpc {

namespace {

using serialization::in_stream_ifc;
using serialization::out_stream_ifc;
using namespace event_routing::monitor;

// --- binary ---

void Put(out_stream_ifc& out, const std::optional<Json::Value>& value) {
  serialization::Serialize(out, static_cast<std::uint8_t>(value ? 1 : 0));
  if (value) WriteJsonValue(*value, out);
}
void Get(in_stream_ifc& in, std::optional<Json::Value>& value) {
  std::uint8_t present = 0;
  serialization::Deserialize(in, present);
  value.reset();
  if (present) value = ReadJsonValue(in);
}

void Put(out_stream_ifc& out, const routing_parameters& parameters) {
  serialization::SerializeLength(out, parameters.size());
  for (const auto& [key, value] : parameters) {
    serialization::Serialize(out, key);
    serialization::Serialize(out, value.numValue);
    serialization::Serialize(out, value.textValue);
  }
}
void Get(in_stream_ifc& in, routing_parameters& parameters) {
  std::uint32_t count = 0;
  serialization::Deserialize(in, count);
  if (count > in.Remaining()) {
    throw exceptions::error("plx::serialization::Deserialize: Invalid container size: " + std::to_string(count));
  }
  parameters.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string key;
    routing_parameter_value value;
    serialization::Deserialize(in, key);
    serialization::Deserialize(in, value.numValue);
    serialization::Deserialize(in, value.textValue);
    parameters.emplace(std::move(key), std::move(value));  // a repeated key keeps the first entry
  }
}

void Put(out_stream_ifc& out, const event_handler_info& info) {
  serialization::Serialize(out, info.pathLevel);
  serialization::Serialize(out, info.description);
}
void Get(in_stream_ifc& in, event_handler_info& info) {
  serialization::Deserialize(in, info.pathLevel);
  serialization::Deserialize(in, info.description);
}
void Put(out_stream_ifc& out, const handler_info& info) {
  serialization::Serialize(out, info.pathLevel);
  serialization::Serialize(out, info.description);
  serialization::Serialize(out, info.durationSec);
  serialization::Serialize(out, info.cpuSec);
}
void Get(in_stream_ifc& in, handler_info& info) {
  serialization::Deserialize(in, info.pathLevel);
  serialization::Deserialize(in, info.description);
  serialization::Deserialize(in, info.durationSec);
  serialization::Deserialize(in, info.cpuSec);
}
void Put(out_stream_ifc& out, const remote_exception_data& value) { Serialize(out, value); }
void Get(in_stream_ifc& in, remote_exception_data& value) { Deserialize(in, value); }

template <class T>
void Put(out_stream_ifc& out, const std::optional<T>& value) {
  serialization::Serialize(out, static_cast<std::uint8_t>(value ? 1 : 0));
  if (value) Put(out, *value);
}
template <class T>
void Get(in_stream_ifc& in, std::optional<T>& value) {
  std::uint8_t present = 0;
  serialization::Deserialize(in, present);
  value.reset();
  if (!present) return;
  T read{};
  Get(in, read);
  value = std::move(read);
}
template <class T>
void Put(out_stream_ifc& out, const std::vector<T>& values) {
  serialization::SerializeLength(out, values.size());
  for (const T& value : values) Put(out, value);
}
template <class T>
void Get(in_stream_ifc& in, std::vector<T>& values) {
  const std::uint32_t count = serialization::DeserializeContainerSize(in);
  values.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    T value{};
    Get(in, value);
    values.push_back(std::move(value));
  }
}

// --- JSON ---

Json::Value OptionalJson(const std::optional<Json::Value>& value) { return value ? *value : Json::Value(); }

template <class T>
Json::Value OptionalObject(const std::optional<T>& value) {
  Json::Value out;
  if (value) ToJson(out, *value);
  return out;
}

std::optional<Json::Value> ReadOptionalJson(const Json::Value& json, const char* name) {
  const Json::Value& member = serialization::impl::JsonMember(json, name);
  if (member.isNull()) return std::nullopt;
  return member;
}

std::string ReadText(const Json::Value& json, const char* name) {
  std::string text;
  serialization::impl::FromRequiredJsonMember(text, json, name);
  return text;
}

double ReadDouble(const Json::Value& json, const char* name) {
  const Json::Value& member = serialization::impl::JsonMember(json, name);
  if (member.isNull()) return not_measured;
  if (!member.isNumeric()) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: {}", name,
                            "plx::serialization::FromJson: Numeric value expected.");
  }
  return member.asDouble();
}

std::int32_t ReadLevel(const Json::Value& json) {
  const Json::Value& member = serialization::impl::JsonMember(json, "pathLevel");
  if (member.isNull()) return -1;
  std::int32_t level = 0;
  serialization::impl::FromJsonMember(level, json, -1, "pathLevel");
  return level;
}

routing_parameters ReadParameters(const Json::Value& json, const char* name) {
  const Json::Value& member = serialization::impl::JsonMember(json, name);
  routing_parameters parameters;
  if (member.isNull()) return parameters;
  try {
    if (!member.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
    for (const Json::Value& entry : member) {
      if (!entry.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
      if (entry.size() != 2) throw exceptions::error("plx::serialization::FromJson: Array size should be exactly 2.");
      std::string key;
      serialization::FromJson(entry[0], key);
      routing_parameter_value value;
      serialization::impl::FromJsonMember(value.numValue, entry[1], std::int64_t{0}, "numValue");
      serialization::impl::FromRequiredJsonMember(value.textValue, entry[1], "textValue");
      parameters.emplace(std::move(key), std::move(value));
    }
  } catch (const std::exception& e) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: {}", name, e.what());
  }
  return parameters;
}

event_handler_info ReadEventHandler(const Json::Value& json) { return {ReadLevel(json), ReadText(json, "description")}; }
handler_info ReadHandler(const Json::Value& json) {
  return {ReadLevel(json), ReadText(json, "description"), ReadDouble(json, "durationSec"), ReadDouble(json, "cpuSec")};
}

template <class T, class Read>
std::vector<T> ReadList(const Json::Value& json, const char* name, Read read) {
  const Json::Value& member = serialization::impl::JsonMember(json, name);
  std::vector<T> values;
  if (member.isNull()) return values;
  if (!member.isArray()) {
    throw exceptions::error(exceptions::error_formatted,
                            "plx::serialization::impl::FromJsonMember: Error parsing '{}' member: {}", name,
                            "plx::serialization::SeqContainerFromJson: Array value expected.");
  }
  for (const Json::Value& element : member) values.push_back(read(element));
  return values;
}

template <class T, class Read>
std::optional<T> ReadOptional(const Json::Value& json, const char* name, Read read) {
  const Json::Value& member = serialization::impl::JsonMember(json, name);
  if (member.isNull()) return std::nullopt;
  return read(member);
}

const Json::Value& OnlyRecord(const Json::Value& json) {
  if (!json.isArray()) throw exceptions::error("plx::serialization::FromJson: Array value expected.");
  if (json.size() != 1) {
    throw exceptions::error(static_cast<int>(json.size()),
                            "plx::serialization::FromJson: Array size is not he same as tuple size.");
  }
  return json[0];
}

std::wstring ReadSender(const Json::Value& json) {
  const std::string text = ReadText(json, "sender");
  return strings::FromUtf8(text.data(), text.size());
}

std::optional<remote_exception_data> ReadException(const Json::Value& json) {
  return ReadOptional<remote_exception_data>(json, "exception", [](const Json::Value& member) {
    remote_exception_data value;
    FromJson(member, value);
    return value;
  });
}

}  // namespace

// --- event records ---

void Serialize(out_stream_ifc& out, const EventMonitoringTuple& value) {
  const EventMonitoringEventData2& r = value.record;
  serialization::Serialize(out, r.path);
  Put(out, r.data);
  Put(out, r.routingParameters);
  serialization::Serialize(out, r.sender);
  Put(out, r.handlingInfo.attributes);
  Put(out, r.handlingInfo.handlers);
  Put(out, r.handlingInfo.handlerInfo);
  serialization::Serialize(out, r.handlingInfo.cpuSec);
  serialization::Serialize(out, r.handlingInfo.durationSec);
}

void Deserialize(in_stream_ifc& in, EventMonitoringTuple& value) {
  EventMonitoringEventData2 r;
  serialization::Deserialize(in, r.path);
  Get(in, r.data);
  Get(in, r.routingParameters);
  serialization::Deserialize(in, r.sender);
  Get(in, r.handlingInfo.attributes);
  Get(in, r.handlingInfo.handlers);
  Get(in, r.handlingInfo.handlerInfo);
  serialization::Deserialize(in, r.handlingInfo.cpuSec);
  serialization::Deserialize(in, r.handlingInfo.durationSec);
  value.record = std::move(r);
}

void ToJson(Json::Value& out, const EventMonitoringTuple& value) {
  const EventMonitoringEventData2& r = value.record;
  Json::Value record(Json::objectValue);
  record["path"] = r.path;
  record["data"] = OptionalJson(r.data);
  record["routingParameters"] = RoutingParametersToJson(r.routingParameters);
  record["sender"] = strings::ToUtf8(r.sender);
  ToJson(record["handlingInfo"], r.handlingInfo);
  out = Json::Value(Json::arrayValue);
  out.append(record);
}

void FromJson(const Json::Value& json, EventMonitoringTuple& value) {
  const Json::Value& record = OnlyRecord(json);
  EventMonitoringEventData2 r;
  r.path = ReadText(record, "path");
  r.data = ReadOptionalJson(record, "data");
  r.routingParameters = ReadParameters(record, "routingParameters");
  r.sender = ReadSender(record);
  const Json::Value& info = serialization::impl::JsonMember(record, "handlingInfo");
  r.handlingInfo.attributes = ReadParameters(info, "attributes");
  r.handlingInfo.handlers = ReadList<event_handler_info>(info, "handlers", &ReadEventHandler);
  r.handlingInfo.handlerInfo = ReadOptional<event_handler_info>(info, "handlerInfo", &ReadEventHandler);
  r.handlingInfo.cpuSec = ReadDouble(info, "cpuSec");
  r.handlingInfo.durationSec = ReadDouble(info, "durationSec");
  value.record = std::move(r);
}

// --- request and drifton records: the same fields around their handling information ---

namespace {

void PutInfo(out_stream_ifc& out, const request_handling_info_3& info) {
  serialization::Serialize(out, static_cast<std::int32_t>(info.phase));
  Put(out, info.activeHandler);
  Put(out, info.handledBy);
  Put(out, info.notHandledBy);
  serialization::Serialize(out, info.durationSec);
  serialization::Serialize(out, info.cpuSec);
}
void GetInfo(in_stream_ifc& in, request_handling_info_3& info) {
  std::int32_t phase = 0;
  serialization::Deserialize(in, phase);
  info.phase = static_cast<request_handling_phase>(phase);
  Get(in, info.activeHandler);
  Get(in, info.handledBy);
  Get(in, info.notHandledBy);
  serialization::Deserialize(in, info.durationSec);
  serialization::Deserialize(in, info.cpuSec);
}
void ReadInfo(const Json::Value& json, request_handling_info_3& info) {
  serialization::impl::FromJsonMember(info.phase, json, request_handling_phase::beforeHandling, "phase");
  info.activeHandler = ReadOptional<handler_info>(json, "activeHandler", &ReadHandler);
  info.handledBy = ReadOptional<handler_info>(json, "handledBy", &ReadHandler);
  info.notHandledBy = ReadList<handler_info>(json, "notHandledBy", &ReadHandler);
  info.durationSec = ReadDouble(json, "durationSec");
  info.cpuSec = ReadDouble(json, "cpuSec");
}

void PutInfo(out_stream_ifc& out, const drifton_handling_info_3& info) {
  Put(out, info.activeHandler);
  Put(out, info.handledBy);
  serialization::Serialize(out, info.durationSec);
  serialization::Serialize(out, info.cpuSec);
}
void GetInfo(in_stream_ifc& in, drifton_handling_info_3& info) {
  Get(in, info.activeHandler);
  Get(in, info.handledBy);
  serialization::Deserialize(in, info.durationSec);
  serialization::Deserialize(in, info.cpuSec);
}
void ReadInfo(const Json::Value& json, drifton_handling_info_3& info) {
  info.activeHandler = ReadOptional<handler_info>(json, "activeHandler", &ReadHandler);
  info.handledBy = ReadList<handler_info>(json, "handledBy", &ReadHandler);
  info.durationSec = ReadDouble(json, "durationSec");
  info.cpuSec = ReadDouble(json, "cpuSec");
}

template <class Info>
void PutCall(out_stream_ifc& out, const CallMonitoringEventData<Info>& r) {
  serialization::Serialize(out, r.path);
  Put(out, r.inData);
  Put(out, r.outData);
  Put(out, r.errData);
  Put(out, r.routingParameters);
  serialization::Serialize(out, r.sender);
  Put(out, r.handlingInfo.attributes);
  PutInfo(out, r.handlingInfo);
  Put(out, r.exception);
}

template <class Info>
CallMonitoringEventData<Info> GetCall(in_stream_ifc& in) {
  CallMonitoringEventData<Info> r;
  serialization::Deserialize(in, r.path);
  Get(in, r.inData);
  Get(in, r.outData);
  Get(in, r.errData);
  Get(in, r.routingParameters);
  serialization::Deserialize(in, r.sender);
  Get(in, r.handlingInfo.attributes);
  GetInfo(in, r.handlingInfo);
  Get(in, r.exception);
  return r;
}

template <class Info>
Json::Value CallToJson(const CallMonitoringEventData<Info>& r) {
  Json::Value record(Json::objectValue);
  record["path"] = r.path;
  record["inData"] = OptionalJson(r.inData);
  record["outData"] = OptionalJson(r.outData);
  record["errData"] = OptionalJson(r.errData);
  record["routingParameters"] = RoutingParametersToJson(r.routingParameters);
  record["sender"] = strings::ToUtf8(r.sender);
  ToJson(record["handlingInfo"], r.handlingInfo);
  record["exception"] = OptionalObject(r.exception);
  Json::Value out(Json::arrayValue);
  out.append(record);
  return out;
}

template <class Info>
CallMonitoringEventData<Info> CallFromJson(const Json::Value& json) {
  const Json::Value& record = OnlyRecord(json);
  CallMonitoringEventData<Info> r;
  r.path = ReadText(record, "path");
  r.inData = ReadOptionalJson(record, "inData");
  r.outData = ReadOptionalJson(record, "outData");
  r.errData = ReadOptionalJson(record, "errData");
  r.routingParameters = ReadParameters(record, "routingParameters");
  r.sender = ReadSender(record);
  const Json::Value& info = serialization::impl::JsonMember(record, "handlingInfo");
  r.handlingInfo.attributes = ReadParameters(info, "attributes");
  ReadInfo(info, r.handlingInfo);
  r.exception = ReadException(record);
  return r;
}

}  // namespace

void Serialize(out_stream_ifc& out, const RequestMonitoringTuple& value) { PutCall(out, value.record); }
void Deserialize(in_stream_ifc& in, RequestMonitoringTuple& value) {
  value.record = GetCall<request_handling_info_3>(in);
}
void ToJson(Json::Value& out, const RequestMonitoringTuple& value) { out = CallToJson(value.record); }
void FromJson(const Json::Value& json, RequestMonitoringTuple& value) {
  value.record = CallFromJson<request_handling_info_3>(json);
}

void Serialize(out_stream_ifc& out, const DriftonMonitoringTuple& value) { PutCall(out, value.record); }
void Deserialize(in_stream_ifc& in, DriftonMonitoringTuple& value) {
  value.record = GetCall<drifton_handling_info_3>(in);
}
void ToJson(Json::Value& out, const DriftonMonitoringTuple& value) { out = CallToJson(value.record); }
void FromJson(const Json::Value& json, DriftonMonitoringTuple& value) {
  value.record = CallFromJson<drifton_handling_info_3>(json);
}

void EnsureMonitoringTypesRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    tasklib::registrations& list = serialization::ModuleTypeRegistrations();
    const auto module = serialization::BinSerialization();
    using serialization::serialization_traits_impl::register_type;
    register_type<EventMonitoringTuple>(list, *module);
    register_type<RequestMonitoringTuple>(list, *module);
    register_type<DriftonMonitoringTuple>(list, *module);
  });
}

}  // namespace plx::event_routing::rpc
