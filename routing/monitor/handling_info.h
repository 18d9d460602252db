// What monitors learn about one dispatch: the records of an event, a request and a drifton, with their JSON
// forms. Times are seconds as doubles, not-a-number until measured.
//
// Threading: plain values.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "routing/routing_parameters.h"

namespace plx::event_routing::monitor {

inline constexpr double not_measured = std::numeric_limits<double>::quiet_NaN();

struct event_handler_info {
  std::int32_t pathLevel = 0;
  std::string description;
};

struct event_handling_info_2 {
  routing_parameters attributes;
  std::vector<event_handler_info> handlers;
  std::optional<event_handler_info> handlerInfo;
  double cpuSec = not_measured;
  double durationSec = not_measured;
};

enum class request_handling_phase : std::int32_t {
  beforeHandling = 0,
  localHandlers = 1,
  allHandlers = 2,
  fallbackHandlers = 3,
  finished = 4,
  redirectionHandlers = 5,
  rpc = 6,
};

const char* PhaseName(request_handling_phase phase) noexcept;

struct handler_info {
  std::int32_t pathLevel = 0;
  std::string description;
  double durationSec = not_measured;
  double cpuSec = not_measured;
};

struct request_handling_info_3 {
  routing_parameters attributes;
  request_handling_phase phase = request_handling_phase::beforeHandling;
  std::optional<handler_info> activeHandler;
  std::optional<handler_info> handledBy;
  std::vector<handler_info> notHandledBy;
  double durationSec = not_measured;
  double cpuSec = not_measured;
};

struct drifton_handling_info_3 {
  routing_parameters attributes;
  std::optional<handler_info> activeHandler;
  std::vector<handler_info> handledBy;
  double durationSec = not_measured;
  double cpuSec = not_measured;
};

// The routing-parameter map as an array of [name, {"numValue", "textValue"}] in key order.
Json::Value RoutingParametersToJson(const routing_parameters& parameters);
routing_parameters RoutingParametersFromJson(const Json::Value& json);

void ToJson(Json::Value& out, const event_handling_info_2& info);
void ToJson(Json::Value& out, const handler_info& info);
void ToJson(Json::Value& out, const request_handling_info_3& info);
void ToJson(Json::Value& out, const drifton_handling_info_3& info);

// Wall and thread-CPU time of one call: performance-counter ticks over its frequency, thread cycles over the
// processor clock.
class stopwatch {
 public:
  stopwatch();
  // Seconds since construction.
  void stop(double& duration_sec, double& cpu_sec) const;

 private:
  std::int64_t ticks_ = 0;
  std::uint64_t cycles_ = 0;
};

}  // namespace plx::event_routing::monitor
