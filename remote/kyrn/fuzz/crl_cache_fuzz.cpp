// Fuzz target: the reader of crl_cache.json over arbitrary text. Whatever it keeps is written back and read
// again to the same entries: the stored bytes survive the file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "remote/kyrn/jws/crl_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(input), size);
  const plx::jwsutils::CrlCacheMap map = plx::jwsutils::ParseCrlDiskCache(text, nullptr);
  const plx::jwsutils::CrlCacheMap again =
      plx::jwsutils::ParseCrlDiskCache(plx::jwsutils::CrlDiskCacheText(map), nullptr);
  if (again.size() != map.size()) std::abort();
  for (const auto& [url, entry] : map) {
    const auto found = again.find(url);
    // The file keeps whole seconds.
    if (found == again.end() || found->second.content != entry.content ||
        found->second.fetched != entry.fetched / 10000000 * 10000000) {
      std::abort();
    }
  }
  return 0;
}
