// The type of an installer event as the telemetry reporter sends it: the collector and the event number.
//
// Threading: a plain value.
#pragma once

#include <cstdint>
#include <string>

namespace plx::tolbin {

struct EventType {
  std::uint32_t collector = 0;
  std::uint32_t event = 0;
};

// "collector.event" in decimal, as the texts of failed sends show it.
std::string FormatEventType(const EventType& type);

}  // namespace plx::tolbin
