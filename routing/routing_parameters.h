// Routing parameters: the named values that accompany every event, request and drifton on the event bus and
// across processes. Many are flags whose presence counts; where the value matters, the reader says which field.
//
// Threading: plain values.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace plx::event_routing {

struct routing_parameter_value {
  std::int64_t numValue = 0;
  std::string textValue;  // UTF-8 where text is meant
  bool operator==(const routing_parameter_value&) const = default;
};

// Ordered byte-wise by name.
using routing_parameters = std::map<std::string, routing_parameter_value>;

// The entry of the name becomes {number, ""}, created when missing.
inline void SetRoutingParameterNumber(routing_parameters& parameters, const std::string& name,
                                      std::int64_t number) {
  parameters[name] = routing_parameter_value{number, {}};
}

}  // namespace plx::event_routing
