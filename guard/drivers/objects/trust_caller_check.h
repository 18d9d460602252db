// The engine's half of the self-protection driver's caller check. A trust request carries the address of
// TrustCallerCheck and the return address of the requesting function; the driver calls the routine on the
// requesting thread with a record naming that return address, and the routine answers only when the address
// is on the calling thread's stack: it writes the answer tag, its own address and the thread id.
//
// Record (packed, little-endian): 0 answer tag (4), 4 address to look for (8), 12 the routine's address (8,
// sign-extended), 20 thread id (4).
//
// Thread safety: the routine reads the calling thread's own stack only.
#pragma once

#include <cstdint>

namespace plx::driver_bridge::detail {

// The tag agreed with the driver ("cpsv").
inline constexpr std::uint32_t kCallerCheckAnswerTag = 0x76737063;
inline constexpr std::uint32_t kCallerCheckRecordSize = 24;

// The caller-check routine; the first argument is the record, the others are not used.
void TrustCallerCheck(void* record, void* unused1, void* unused2);

// An address widened to 64 bits with sign extension, as the driver's records carry it.
std::uint64_t WidenAddress(const void* address);

}  // namespace plx::driver_bridge::detail
