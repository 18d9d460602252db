#include "guard/manual_dump.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "guard/crash_guard.h"

namespace plx::crashguard {

namespace {

const log::LogSite kSite("guard", "6E2A9D10", __LINE__);

}  // namespace

void DumpThisProcess() {
  try {
    GetCrashGuardModule()->WriteDump(nullptr, nullptr, nullptr, 0, false);
  } catch (const exceptions::detail::base&) {
    log::Warning(kSite, "Crash guard is not available; no dump is written.");
  }
}

}  // namespace plx::crashguard
