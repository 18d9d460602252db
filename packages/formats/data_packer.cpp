#include "packages/formats/data_packer.h"

#include <algorithm>
#include <cstdint>

namespace plx::mervik {

int DecodeGrowing(std::size_t announced, std::size_t input_length,
                  const std::function<int(std::uint8_t*, std::size_t*)>& decode, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kFirstCapacity = 64 * 1024;
  const std::size_t plausible = input_length < SIZE_MAX / 4 ? input_length * 4 : SIZE_MAX;
  std::size_t capacity = std::min(announced, std::max(kFirstCapacity, plausible));
  for (;;) {
    // The last attempt's buffer goes before the next one is taken.
    std::vector<std::uint8_t>().swap(out);
    out.resize(capacity);
    std::size_t produced = capacity;
    const int code = decode(out.data(), &produced);
    if (produced == capacity && capacity < announced) {
      capacity = capacity > announced / 2 ? announced : capacity * 2;
      continue;
    }
    out.resize(produced);
    return code;
  }
}

}  // namespace plx::mervik
