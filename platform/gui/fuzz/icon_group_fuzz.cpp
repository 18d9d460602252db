// Fuzz target: the icon group and icon picture readers over arbitrary bytes. The input is split at its first
// byte: that many bytes (after it) are the group, the rest a picture. Nothing may fault or read outside the
// input; what they accept keeps its promises (sizes within 1..256 and the picture's within the limit, the
// nearest entry one of the group's).
#include <cstdint>
#include <cstdlib>

#include "platform/gui/detail/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t group_size = data[0] < size - 1 ? data[0] : size - 1;
  const std::uint8_t* group = data + 1;
  const auto entries = plx::platform::detail::read_icon_group(group, group_size);
  if (entries) {
    if (entries->empty()) std::abort();
    for (const auto& e : *entries) {
      if (e.width < 1 || e.width > 256 || e.height < 1 || e.height > 256 || e.id == 0) std::abort();
    }
    for (int asked : {0, 16, 32, 256}) {
      if (plx::platform::detail::nearest_icon(*entries, asked, asked) >= entries->size()) std::abort();
    }
  }
  const auto picture = plx::platform::detail::read_icon_image(group + group_size, size - 1 - group_size);
  if (picture && (picture->width < 1 || picture->height < 1 || picture->width > 16384 || picture->height > 16384)) {
    std::abort();
  }
  return 0;
}
