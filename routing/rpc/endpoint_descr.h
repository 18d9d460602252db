// The description of an RPC endpoint of the event-routing transport: its base name, whether there is one for
// the whole machine or one per Windows session, and the object UUID that tells apart endpoints sharing a name
// (the nil UUID for a plain endpoint).
//
// Threading: a plain value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace plx::event_routing::rpc {

inline constexpr std::int32_t endpoint_kind_global = 0;
inline constexpr std::int32_t endpoint_kind_per_session = 1;

struct endpoint_descr {
  std::wstring name;
  std::int32_t kind = endpoint_kind_global;  // any other value names no endpoint
  GUID object_uuid{};
};

}  // namespace plx::event_routing::rpc
