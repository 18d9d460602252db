// What an observer hands its handler: the output buffer cut to the bytes the driver returned, never more
// than the buffer holds (a driver's count is not trusted).
//
// Thread safety: pure function.
#pragma once

#include <cstdint>
#include <vector>

namespace plx::driver_bridge::detail {

void CutToReturned(std::vector<std::uint8_t>& output, std::uint32_t returned);

}  // namespace plx::driver_bridge::detail
