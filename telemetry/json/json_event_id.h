// The id of one event of the JSON telemetry reporter: its type, which also selects the collector's path, and
// its subtype.
//
// Threading: a plain value.
#pragma once

#include <cstdint>
#include <string>

namespace plx::tolbin {

struct JsonEventId {
  std::int32_t type = 0;
  std::int32_t subtype = 0;
};

// "type.subtype" in decimal, as the reporter's log lines show it.
std::string FormatJsonEventId(const JsonEventId& id);

}  // namespace plx::tolbin
