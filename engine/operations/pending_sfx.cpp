// Temporary: replaced by the parallel branches.
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"

namespace plx::mervik {

bool MervikProcess::RunNewSetup(ActionCollection&) {
  log::Warning(log::LogSite("instcore", "F28552C6", __LINE__), "'{}' is not available yet.", "RunNewSetup");
  return false;
}

}  // namespace plx::mervik
