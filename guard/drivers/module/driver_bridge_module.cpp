#include "guard/drivers/module/driver_bridge_module.h"

#include "framework/mi/module_wrapper.h"
#include "guard/drivers/objects/filter_drivers.h"
#include "guard/drivers/objects/network_drivers.h"
#include "guard/drivers/objects/self_protection_driver.h"
#include "guard/drivers/objects/stream_filter_driver.h"
#include "guard/drivers/selection/driver_selector.h"

namespace plx::driver_bridge {

namespace detail {

DriverBridgeModule::DriverBridgeModule() { RegisterDriverBridgeFactories(); }

std::shared_ptr<ISelfProtectionDriver> DriverBridgeModule::CreateSelfProtectionDriver(std::uint32_t) {
  return std::make_shared<SelfProtectionDriver>();
}

std::shared_ptr<ISelfProtectionDriver> DriverBridgeModule::CreateSelfProtectionDriver() {
  return std::make_shared<SelfProtectionDriver>();
}

std::shared_ptr<IAntiRootKitDriver> DriverBridgeModule::CreateAntiRootKitDriver() {
  return std::make_shared<AntiRootKitDriver>();
}

std::shared_ptr<IMonitorFilterDriver> DriverBridgeModule::CreateMonitorFilterDriver() {
  return std::make_shared<MonitorFilterDriver>();
}

std::shared_ptr<ISandboxDriver> DriverBridgeModule::CreateSandboxDriver() { return std::make_shared<SandboxDriver>(); }

std::shared_ptr<INetHubDriver> DriverBridgeModule::CreateNetHubDriver() { return std::make_shared<NetHubDriver>(); }

std::shared_ptr<IStreamFilterDriver> DriverBridgeModule::CreateStreamFilterDriver(bool is_vpn_redirector) {
  return std::make_shared<StreamFilterDriver>(is_vpn_redirector);
}

std::shared_ptr<IRdrDriver> DriverBridgeModule::CreateRdrDriver() { return std::make_shared<RdrDriver>(); }

std::shared_ptr<IDriverBridgeModule> AcquireDriverBridgeModule() {
  return mi::ModuleWrapper<DriverBridgeModule, IDriverBridgeModule, DriverBridgeModule>::Acquire();
}

}  // namespace detail

}  // namespace plx::driver_bridge
