// Fuzz target: the device-independent bitmap reader over arbitrary bytes. Nothing may fault or read outside the
// input; a picture it accepts has one pixel for each of its width × height, with no bits above a COLORREF's.
#include <cstdint>
#include <cstdlib>

#include "platform/gui/detail/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto picture = plx::platform::detail::read_dib(data, size);
  if (!picture) return 0;
  if (picture->width < 1 || picture->height < 1) std::abort();
  if (picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height) std::abort();
  for (std::uint32_t p : picture->pixels) {
    if (p > 0xFFFFFF) std::abort();
  }
  return 0;
}
