// Fuzz target: what the driver bridge reads of a driver's answers over arbitrary bytes and lengths: the
// handshake answer (the first 4 bytes give the count the driver claims to have returned) and an observer's
// answer cut to the claimed count. Neither may read or hand on more than the buffer holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "guard/drivers/io/observed_answer.h"
#include "guard/drivers/selection/connection_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::driver_bridge::detail;
  if (size < 4) return 0;
  std::uint32_t claimed = 0;
  std::memcpy(&claimed, data, 4);
  const std::vector<std::uint8_t> body(data + 4, data + size);
  const std::uint32_t returned = std::min<std::uint32_t>(claimed, static_cast<std::uint32_t>(body.size()));
  const HandshakeAnswer answer = ReadHandshakeAnswer(body.data(), returned);
  if (answer.complete != (returned >= kHandshakeSize)) std::abort();
  if (answer.complete && std::memcmp(&answer.driver_version, body.data(), 4) != 0) std::abort();
  std::vector<std::uint8_t> output = body;
  CutToReturned(output, claimed);
  if (output.size() > body.size() || output.size() > claimed) std::abort();
  if (!std::equal(output.begin(), output.end(), body.begin())) std::abort();
  return 0;
}
