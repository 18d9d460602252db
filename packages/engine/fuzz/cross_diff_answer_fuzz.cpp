// Fuzz target: a cross-diff answer's body read down to its payload. A payload that is found lies wholly
// inside the body, right after the 88-byte header, exactly as long as the header announces.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "packages/engine/cross_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> body(data, size);
  std::span<const std::uint8_t> payload;
  if (!plx::mervik::ReadCrossDiffAnswer(body, &payload)) return 0;
  const std::uint32_t announced = static_cast<std::uint32_t>(data[80]) | (static_cast<std::uint32_t>(data[81]) << 8) |
                                  (static_cast<std::uint32_t>(data[82]) << 16) |
                                  (static_cast<std::uint32_t>(data[83]) << 24);
  if (payload.data() != data + 88 || payload.size() != announced || 88 + payload.size() > size) std::abort();
  return 0;
}
