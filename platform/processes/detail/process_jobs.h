// The job a process belongs to, as the machine's process table keeps it: the entry's spare word holds the
// job's id (0: none), so that every process of the machine sees the same membership and a child inherits it.
//
// Thread safety: hold the kernel lock around every access.
#pragma once

#include <cstdint>

#include "platform/objects/detail/kernel_region.h"

namespace plx::platform::detail {

inline std::uint32_t& job_id(shared_process& entry) { return entry.reserved; }
inline std::uint32_t job_id(const shared_process& entry) { return entry.reserved; }

}  // namespace plx::platform::detail
