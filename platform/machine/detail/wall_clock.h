// The machine's wall clock: the machine clock plus an offset that SetSystemTime sets. The offset lives in a
// file of the machine root mapped shared ("wall_clock.shm"), so every process of the machine sees the same
// wall time; the tick count, the performance counter and the interrupt time read the machine clock alone.
//
// Thread safety: any thread; the offset is one atomic 64-bit value shared between processes.
#pragma once

#include <cstdint>

namespace plx::platform::detail {

// 100-ns units the wall clock is ahead of the machine clock (negative: behind).
std::int64_t wall_clock_offset();
void set_wall_clock_offset(std::int64_t offset);
// The machine clock plus the offset, kept within 0 … 0x7FFFFFFFFFFFFFFF.
std::uint64_t wall_filetime();

}  // namespace plx::platform::detail
