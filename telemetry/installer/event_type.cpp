#include "telemetry/installer/event_type.h"

#include <fmt/format.h>

namespace plx::tolbin {

std::string FormatEventType(const EventType& type) { return fmt::format("{}.{}", type.collector, type.event); }

}  // namespace plx::tolbin
