// The engine's initialisation of a run (MervikProcess::Initialize).
#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

}  // namespace

bool MervikProcess::Initialize(HMODULE) {
  // Succeeds having done nothing, so that the gates after it can run.
  log::Warning(kSite, "'{}' is not available yet.", "Initialize");
  return true;
}

}  // namespace plx::mervik
