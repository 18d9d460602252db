#include "host/crash_guard_setup.h"

#include <cstdint>
#include <exception>

#include "base/log/front_end.h"
#include "host/crash_report.h"
#include "host/host_log_site.h"
#include "settings/product_paths/product_paths.h"

namespace plx::dolbrack {

namespace {

log::LogSite Site(int line) { return HostSite("62D0A4F8", line); }

constexpr std::uint32_t k_dump_kind_mask = 0x3FF;
constexpr std::uint32_t k_option = 3;

}  // namespace

std::shared_ptr<crashguard::ICrashGuardModule> InstallCrashGuard() {
  try {
    std::shared_ptr<crashguard::ICrashGuardModule> guard = crashguard::GetCrashGuardModule();
    guard->Install(ProductLogFolder(), k_dump_kind_mask, k_option);
    guard->SetCrashCallback(&OnSetupCrash);
    return guard;
  } catch (const std::exception&) {
    log::Warning(Site(__LINE__), "Crash guard is not available.");
    return nullptr;
  }
}

void ReleaseCrashGuard(std::shared_ptr<crashguard::ICrashGuardModule>& guard) {
  if (guard) guard->SetCrashCallback({});
  guard.reset();
}

}  // namespace plx::dolbrack
