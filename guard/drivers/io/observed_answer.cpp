#include "guard/drivers/io/observed_answer.h"

#include <algorithm>

namespace plx::driver_bridge::detail {

void CutToReturned(std::vector<std::uint8_t>& output, std::uint32_t returned) {
  output.resize(std::min<std::size_t>(returned, output.size()));
}

}  // namespace plx::driver_bridge::detail
