// Live-instance counters of modules and exported objects: one process-wide (per module) 64-bit word, the low
// half counting modules and the high half exported objects, both changed together.
//
// Thread safety: any thread; updates are one 64-bit compare-and-exchange loop.
#pragma once

#include <cstdint>

namespace plx::mi {

// Adds the signed pair to the word; returns the word as it was before.
std::uint64_t AdjustInstanceCounters(std::int32_t modules, std::int32_t exportables) noexcept;
std::uint64_t InstanceCounters() noexcept;

inline void RegisterModuleInstance() noexcept { AdjustInstanceCounters(1, 0); }
inline void UnregisterModuleInstance() noexcept { AdjustInstanceCounters(-1, 0); }
inline void RegisterExportableInstance() noexcept { AdjustInstanceCounters(0, 1); }
inline void UnregisterExportableInstance() noexcept { AdjustInstanceCounters(0, -1); }

}  // namespace plx::mi
