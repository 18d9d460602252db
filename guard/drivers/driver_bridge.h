// The driver bridge module: the engine's one road to the suite's kernel drivers. Each factory hands out a
// new, independent driver object; the process-wide driver selector decides which instance of a driver type
// the objects talk to. The module is compiled into the process by whoever provides it, through
// AcquireDriverBridgeModule; without one, GetDriverBridgeModule raises.
//
// Thread safety: GetDriverBridgeModule and the factories from any thread; see each driver object.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/mi/interfaces.h"
#include "guard/drivers/driver_interfaces.h"
#include "guard/drivers/self_protection.h"

namespace plx::driver_bridge {

class IDriverBridgeModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::driver_bridge::IDriverBridgeModule";
  static constexpr unsigned interface_version = mi::unchecked_interface_version;
  // No module: plx::exceptions::error 126 (ERROR_MOD_NOT_FOUND).
  [[noreturn]] static void on_missing_instance();

  // The argument is not used.
  virtual std::shared_ptr<ISelfProtectionDriver> CreateSelfProtectionDriver(std::uint32_t unused) = 0;
  virtual std::shared_ptr<ISelfProtectionDriver> CreateSelfProtectionDriver() = 0;
  virtual std::shared_ptr<IAntiRootKitDriver> CreateAntiRootKitDriver() = 0;
  virtual std::shared_ptr<IMonitorFilterDriver> CreateMonitorFilterDriver() = 0;
  virtual std::shared_ptr<ISandboxDriver> CreateSandboxDriver() = 0;
  virtual std::shared_ptr<INetHubDriver> CreateNetHubDriver() = 0;
  virtual std::shared_ptr<IStreamFilterDriver> CreateStreamFilterDriver(bool is_vpn_redirector) = 0;
  virtual std::shared_ptr<IRdrDriver> CreateRdrDriver() = 0;
};

namespace detail {
// Defined by the module's provider (driver_bridge_module.cpp); absent, there is no module.
[[gnu::weak]] std::shared_ptr<IDriverBridgeModule> AcquireDriverBridgeModule();
}  // namespace detail

std::shared_ptr<IDriverBridgeModule> GetDriverBridgeModule();

}  // namespace plx::driver_bridge
