// The connection handshake of the numbered drivers (control 0x9BB9C004, one 12-byte little-endian record as
// input and output: the driver's API version, the engine's API version, the driver's NTSTATUS) and the
// release control 0x9BB9C008 (no buffers).
//
// Thread safety: pure functions.
#pragma once

#include <array>
#include <cstdint>

namespace plx::driver_bridge::detail {

inline constexpr std::uint32_t kHandshakeControl = 0x9BB9C004;
inline constexpr std::uint32_t kReleaseControl = 0x9BB9C008;
inline constexpr std::uint32_t kEngineApiVersion = 250701;
inline constexpr std::uint32_t kHandshakeSize = 12;

struct HandshakeAnswer {
  bool complete = false;  // all 12 bytes came back
  std::uint32_t driver_version = 0;
  std::uint32_t engine_version = 0;  // as the driver left it
  std::uint32_t status = 0;
};

std::array<std::uint8_t, kHandshakeSize> HandshakeRequest();
// Reads what came back: `returned` bytes of `bytes` (never more than kHandshakeSize are looked at).
HandshakeAnswer ReadHandshakeAnswer(const std::uint8_t* bytes, std::uint32_t returned);

}  // namespace plx::driver_bridge::detail
