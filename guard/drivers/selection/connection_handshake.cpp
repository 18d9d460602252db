#include "guard/drivers/selection/connection_handshake.h"

namespace plx::driver_bridge::detail {

namespace {

std::uint32_t Read32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::array<std::uint8_t, kHandshakeSize> HandshakeRequest() {
  std::array<std::uint8_t, kHandshakeSize> record{};
  for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<std::uint8_t>(kEngineApiVersion >> (8 * i));
  return record;
}

HandshakeAnswer ReadHandshakeAnswer(const std::uint8_t* bytes, std::uint32_t returned) {
  HandshakeAnswer answer;
  if (!bytes || returned < kHandshakeSize) return answer;
  answer.complete = true;
  answer.driver_version = Read32(bytes);
  answer.engine_version = Read32(bytes + 4);
  answer.status = Read32(bytes + 8);
  return answer;
}

}  // namespace plx::driver_bridge::detail
