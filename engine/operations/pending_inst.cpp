// Temporary: replaced by the parallel branches.
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"

namespace plx::mervik {

namespace {
const log::LogSite kSite("instcore", "F28552C6", __LINE__);
}  // namespace

std::uint32_t MervikProcess::CopySetupBinaries(int, int) {
  log::Warning(kSite, "'{}' is not available yet.", "CopySetupBinaries");
  return 50;
}

}  // namespace plx::mervik
