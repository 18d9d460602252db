#include "routing/monitor/handling_info.h"

#include "platform/machine/time/time.h"
#include "platform/windows.h"
#include "tasks/runnable/performance.h"

namespace plx::event_routing::monitor {

namespace {

Json::Value level_and_description(std::int32_t level, const std::string& description) {
  Json::Value out(Json::objectValue);
  out["pathLevel"] = level;
  out["description"] = description;
  return out;
}

void ToJson(Json::Value& out, const event_handler_info& info) {
  out = level_and_description(info.pathLevel, info.description);
}

template <class T>
Json::Value optional_to_json(const std::optional<T>& value) {
  Json::Value out;
  if (value) ToJson(out, *value);
  return out;
}

Json::Value handlers_to_json(const std::vector<handler_info>& handlers) {
  Json::Value out(Json::arrayValue);
  for (const handler_info& handler : handlers) {
    Json::Value entry;
    ToJson(entry, handler);
    out.append(entry);
  }
  return out;
}

std::uint64_t thread_cycles() {
  return perfstats::take_thread_snapshot(GetCurrentThread(), {}).cycles.value_or(0);
}

}  // namespace

const char* PhaseName(request_handling_phase phase) noexcept {
  switch (phase) {
    case request_handling_phase::beforeHandling: return "beforeHandling";
    case request_handling_phase::localHandlers: return "localHandlers";
    case request_handling_phase::allHandlers: return "allHandlers";
    case request_handling_phase::fallbackHandlers: return "fallbackHandlers";
    case request_handling_phase::finished: return "finished";
    case request_handling_phase::redirectionHandlers: return "redirectionHandlers";
    case request_handling_phase::rpc: return "rpc";
  }
  return nullptr;
}

Json::Value RoutingParametersToJson(const routing_parameters& parameters) {
  Json::Value out(Json::arrayValue);
  for (const auto& [name, value] : parameters) {
    Json::Value entry(Json::arrayValue);
    entry.append(name);
    Json::Value fields(Json::objectValue);
    fields["numValue"] = static_cast<Json::Int64>(value.numValue);
    fields["textValue"] = value.textValue;
    entry.append(fields);
    out.append(entry);
  }
  return out;
}

routing_parameters RoutingParametersFromJson(const Json::Value& json) {
  routing_parameters parameters;
  if (!json.isArray()) return parameters;
  for (const Json::Value& entry : json) {
    if (!entry.isArray() || entry.size() != 2 || !entry[0].isString() || !entry[1].isObject()) continue;
    routing_parameter_value value;
    if (entry[1]["numValue"].isIntegral()) value.numValue = entry[1]["numValue"].asInt64();
    if (entry[1]["textValue"].isString()) value.textValue = entry[1]["textValue"].asString();
    parameters[entry[0].asString()] = std::move(value);
  }
  return parameters;
}

void ToJson(Json::Value& out, const event_handling_info_2& info) {
  out = Json::Value(Json::objectValue);
  out["attributes"] = RoutingParametersToJson(info.attributes);
  out["handlers"] = Json::Value(Json::arrayValue);
  for (const event_handler_info& handler : info.handlers) {
    out["handlers"].append(level_and_description(handler.pathLevel, handler.description));
  }
  out["handlerInfo"] = optional_to_json(info.handlerInfo);
  out["cpuSec"] = info.cpuSec;
  out["durationSec"] = info.durationSec;
}

void ToJson(Json::Value& out, const handler_info& info) {
  out = level_and_description(info.pathLevel, info.description);
  out["durationSec"] = info.durationSec;
  out["cpuSec"] = info.cpuSec;
}

void ToJson(Json::Value& out, const request_handling_info_3& info) {
  out = Json::Value(Json::objectValue);
  out["attributes"] = RoutingParametersToJson(info.attributes);
  Json::Value phase(Json::objectValue);
  phase["value"] = static_cast<Json::Int>(info.phase);
  if (const char* name = PhaseName(info.phase)) phase["name"] = name;
  out["phase"] = phase;
  out["activeHandler"] = optional_to_json(info.activeHandler);
  out["handledBy"] = optional_to_json(info.handledBy);
  out["notHandledBy"] = handlers_to_json(info.notHandledBy);
  out["durationSec"] = info.durationSec;
  out["cpuSec"] = info.cpuSec;
}

void ToJson(Json::Value& out, const drifton_handling_info_3& info) {
  out = Json::Value(Json::objectValue);
  out["attributes"] = RoutingParametersToJson(info.attributes);
  out["activeHandler"] = optional_to_json(info.activeHandler);
  out["handledBy"] = handlers_to_json(info.handledBy);
  out["durationSec"] = info.durationSec;
  out["cpuSec"] = info.cpuSec;
}

stopwatch::stopwatch() : cycles_(thread_cycles()) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  ticks_ = now.QuadPart;
}

void stopwatch::stop(double& duration_sec, double& cpu_sec) const {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  duration_sec = static_cast<double>(now.QuadPart - ticks_) / perfstats::get_qpc_frequency();
  cpu_sec = static_cast<double>(thread_cycles() - cycles_) / perfstats::get_cpu_frequency_hz();
}

}  // namespace plx::event_routing::monitor
