// Fuzz target: the executable decode filter over arbitrary bytes (the first four give the option bits). It
// never reads or writes outside the image, a refused image stays as it was, and an image the forward
// transform of the test tooling takes decodes back to itself byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "packages/exefilter/exe_filter.h"
#include "tools/exefilter/exe_transform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t options;
  std::memcpy(&options, data, 4);
  const std::vector<std::uint8_t> input(data + 4, data + size);

  std::vector<std::uint8_t> image = input;
  std::uint32_t bits = options;
  const int result = plx::mervik::DecodePeImage(static_cast<std::uint32_t>(image.size()), image.data(), bits);
  if (result == plx::mervik::kDecodeRefused && image != input) std::abort();

  std::vector<std::uint8_t> stored = input;
  try {
    plx::exetransform::TransformPeImage(stored, options);
  } catch (const std::runtime_error&) {
    return 0;
  }
  bits = options;
  if (plx::mervik::DecodePeImage(static_cast<std::uint32_t>(stored.size()), stored.data(), bits) !=
          plx::mervik::kDecodeDone ||
      stored != input) {
    std::abort();
  }
  return 0;
}
