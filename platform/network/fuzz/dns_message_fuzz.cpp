// Fuzz target: the DNS message reader over arbitrary bytes. Nothing may fault or read outside the input; what it
// accepts keeps its promises (addresses of their size, names within the DNS limit).
#include <cstdint>
#include <cstdlib>

#include "platform/network/detail/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = plx::platform::detail::parse_dns_message(data, size);
  if (!message) return 0;
  if (message->question.size() > 255) std::abort();
  for (const auto& r : message->answers) {
    if (r.owner.size() > 255 || r.target.size() > 255) std::abort();
    if (r.type == 1 && r.address.size() != 4) std::abort();
    if (r.type == 28 && r.address.size() != 16) std::abort();
  }
  return 0;
}
