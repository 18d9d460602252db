// Fuzz target: the executable decode filter over arbitrary bytes (the first four give the option bits). It
// never reads or writes outside the image, and a refused image stays as it was. (The forward transform of the
// test tooling is no oracle here: where a step's own tables overlap what it codes, as a load configuration
// inside its own handler table, the stored form cannot be decoded back, and TransformVerified refuses it.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packages/exefilter/exe_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t options;
  std::memcpy(&options, data, 4);
  const std::vector<std::uint8_t> input(data + 4, data + size);
  std::vector<std::uint8_t> image = input;
  std::uint32_t bits = options;
  const int result = plx::mervik::DecodePeImage(static_cast<std::uint32_t>(image.size()), image.data(), bits);
  if (result == plx::mervik::kDecodeRefused && image != input) std::abort();
  if (result != plx::mervik::kDecodeRefused && (bits & ~(options & 0x3FFFFF)) != 0) std::abort();  // bits only drop
  return 0;
}
