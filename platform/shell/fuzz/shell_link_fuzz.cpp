// Fuzz target: the machine's reader of .lnk files over arbitrary bytes. What it accepts writes back into a
// file that reads as the same link.
#include <cstdint>
#include <cstdlib>

#include "platform/shell/shell_link_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plx::platform::decode_shell_link;
  const auto link = decode_shell_link(data, size);
  if (!link) return 0;
  const auto bytes = plx::platform::encode_shell_link(*link);
  const auto again = decode_shell_link(bytes.data(), bytes.size());
  if (!again || again->target != link->target || again->arguments != link->arguments ||
      again->description != link->description || again->working_directory != link->working_directory ||
      again->icon_path != link->icon_path || again->app_id != link->app_id) {
    std::abort();
  }
  return 0;
}
