#include "telemetry/json/json_event_id.h"

#include <fmt/format.h>

namespace plx::tolbin {

std::string FormatJsonEventId(const JsonEventId& id) { return fmt::format("{}.{}", id.type, id.subtype); }

}  // namespace plx::tolbin
