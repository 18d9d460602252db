#include "host/self_defense_trust.h"

#include <exception>
#include <memory>

#include "base/log/front_end.h"
#include "base/root/queries/self_protection.h"
#include "framework/exceptions/exceptions.h"
#include "host/host_log_site.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "guard/drivers/driver_bridge.h"

namespace plx::dolbrack {

namespace {

log::LogSite Site(int line) { return HostSite("5E0C21A7", line); }

// The bridge's driver object; none when the process has no driver bridge.
std::shared_ptr<driver_bridge::ISelfProtectionDriver> DriverOrNone() {
  std::shared_ptr<driver_bridge::IDriverBridgeModule> bridge;
  try {
    bridge = driver_bridge::GetDriverBridgeModule();
  } catch (const exceptions::error& missing) {
    if (missing.code() != ERROR_MOD_NOT_FOUND) throw;
    return nullptr;
  }
  return bridge->CreateSelfProtectionDriver();
}

}  // namespace

void EnsureSelfDefenseTrust() {
  const DWORD process_id = GetCurrentProcessId();
  if (root::GetSelfProtectionTrust(process_id) != 0) return;
  try {
    const std::shared_ptr<driver_bridge::ISelfProtectionDriver> driver = DriverOrNone();
    if (!driver || !driver->IsDriverLoaded()) {
      log::Fatal(Site(__LINE__), "dorad! Self-Defense trust was not acquired - SelfProtection driver is not loaded.");
      return;
    }
    const std::uint32_t result = driver->SetProcessTrust(process_id, true);
    if (result == 0) {
      log::Info(Site(__LINE__), "dorad! Self-Defense trust was successfully acquired.");
    } else {
      log::Fatal(Site(__LINE__), "dorad! Self-Defense trust was not acquired. Code {}", result);
    }
  } catch (const std::exception& failure) {
    log::Fatal(Site(__LINE__), failure, "dorad! Self-Defense trust was not acquired");
  }
}

}  // namespace plx::dolbrack
