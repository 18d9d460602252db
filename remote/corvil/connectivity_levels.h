// The connectivity service's levels object ({"ipv4": n, "ipv6": n}) read as the trackers take it: each member
// an unsigned 32-bit level when it is a number (a floating one truncated), else 0; a negative number or one
// beyond 32 bits also counts as 0 and is logged under `tag`. The content is outside data: any JSON.
//
// Threading: pure; any thread.
#pragma once

#include <cstdint>

#include <json/json.h>

namespace plx::nixo {

struct ConnectivityLevels {
  std::uint32_t ipv4 = 0;
  std::uint32_t ipv6 = 0;
};

// Both 0 for a value that is no object.
ConnectivityLevels ReadConnectivityLevels(const Json::Value& levels, const char* tag);

}  // namespace plx::nixo
