// The byte form of the routing-parameter map that travels between processes: one record per entry in name
// order (u32 name length, name, i64 number, u32 text length, text; little-endian), no header, no terminator.
//
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "routing/routing_parameters.h"

namespace plx::event_routing::impl {

std::vector<std::uint8_t> SerializeRoutingParameters(const routing_parameters& parameters);
// error "Invalid binary event routing data" for a cut record or a length beyond the bytes left; a later record
// of the same name replaces an earlier one.
routing_parameters DeserializeRoutingParameters(const std::uint8_t* bytes, std::size_t count);

}  // namespace plx::event_routing::impl
