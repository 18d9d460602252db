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

constexpr std::uint32_t kInstallFlags = 0x3FF;
constexpr std::int32_t kMaximumDumps = 3;

// The callback's connection, destroyed before the module is let go.
std::unique_ptr<crashguard::CrashGuardCallback>& Connection() {
  static std::unique_ptr<crashguard::CrashGuardCallback> connection;
  return connection;
}

}  // namespace

std::shared_ptr<crashguard::ICrashGuardModule> InstallCrashGuard() {
  try {
    std::shared_ptr<crashguard::ICrashGuardModule> guard = crashguard::GetCrashGuardModule();
    guard->DisableSettings();
    guard->Install(ProductLogFolder(), kInstallFlags, kMaximumDumps);
    Connection() = guard->ConnectDumpCreated(&OnSetupCrash);
    return guard;
  } catch (const std::exception&) {
    log::Warning(Site(__LINE__), "Crash guard is not available.");
    return nullptr;
  }
}

void ReleaseCrashGuard(std::shared_ptr<crashguard::ICrashGuardModule>& guard) {
  Connection().reset();
  guard.reset();
}

}  // namespace plx::dolbrack
