#include "guard/crash_guard.h"

#include "base/log/front_end.h"

namespace plx::guard {

namespace {

const log::LogSite kSite("guard", "6E2A9D10", __LINE__);

}  // namespace

bool RequestManualDump(const wchar_t* comment) {
  ICrashGuard* guard = &detail::AcquireCrashGuard ? detail::AcquireCrashGuard() : nullptr;
  if (!guard) {
    log::Warning(kSite, "Crash guard is not available; no dump is written.");
    return false;
  }
  return guard->ManualDump(comment);
}

}  // namespace plx::guard
