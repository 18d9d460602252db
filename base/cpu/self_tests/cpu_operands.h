// Fixed operand blocks of the instruction self-tests and the lane comparison they share.
//
// Read-only data; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::root::detail {

// Two 64-byte operand blocks and the conflict-detection block (16 doublewords with repeats). Aligned for
// 512-bit loads.
alignas(64) extern const std::uint8_t kOperandP[64];
alignas(64) extern const std::uint8_t kOperandQ[64];
alignas(64) extern const std::uint32_t kOperandR[16];

// One bit per lane of `lane_bytes` bytes over `lanes` lanes: set where `result` equals `expected`.
std::uint64_t equal_lanes(const void* result, const void* expected, std::size_t lane_bytes, std::size_t lanes);

}  // namespace plx::root::detail
