// Fuzz target: the install script's LZMA-alone payload over arbitrary bytes. Whatever size the header
// announces, decoding costs what the stream really yields; a payload that decodes gives exactly the announced
// size, and one that does not leaves its bytes as they were.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "packages/formats/chunk_stream.h"
#include "packages/descriptions/install_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  const bool decoded = plx::mervik::ReadLzmaAlonePayload(bytes);
  if (!decoded) {
    if (bytes != std::vector<std::uint8_t>(data, data + size)) std::abort();
    return 0;
  }
  const std::uint32_t announced = plx::mervik::ReadLe32(data + 5);
  if (announced != 0xFFFFFFFF && bytes.size() != announced) std::abort();
  return 0;
}
