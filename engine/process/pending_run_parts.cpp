// Temporary: replaced by the parallel branches.
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"

namespace plx::mervik {

std::optional<std::uint32_t> MervikProcess::PrepareOperation() {
  state_.product_installed = DetectInstalledDorad(true);
  if (!state_.product_installed && state_.operation != 2 && state_.start_mode != 14 && state_.start_mode != 15) {
    log::Warning(log::LogSite("mervik", "0C61D5F4", __LINE__),
                 "AV is not installed and mervik was called with forbidden commandline!");
    return 0xA003;
  }
  return std::nullopt;
}

}  // namespace plx::mervik
