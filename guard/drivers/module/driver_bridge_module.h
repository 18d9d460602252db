// DriverBridgeModule: the driver bridge module of a process, a module singleton (longevity 201009) whose
// construction registers the selector's and the seam's factories with the object-instance framework. Each
// factory makes a new driver object.
//
// Thread safety: the factories from any thread.
#pragma once

#include "framework/mi/implementations.h"
#include "guard/drivers/driver_bridge.h"

namespace plx::driver_bridge::detail {

class DriverBridgeModule final : public mi::Module<IDriverBridgeModule> {
 public:
  static constexpr unsigned longevity = 201009;

  DriverBridgeModule();
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override {
    return "plx::driver_bridge::detail::DriverBridgeModule";
  }

  std::shared_ptr<ISelfProtectionDriver> CreateSelfProtectionDriver(std::uint32_t unused) override;
  std::shared_ptr<ISelfProtectionDriver> CreateSelfProtectionDriver() override;
  std::shared_ptr<IAntiRootKitDriver> CreateAntiRootKitDriver() override;
  std::shared_ptr<IMonitorFilterDriver> CreateMonitorFilterDriver() override;
  std::shared_ptr<ISandboxDriver> CreateSandboxDriver() override;
  std::shared_ptr<INetHubDriver> CreateNetHubDriver() override;
  std::shared_ptr<IStreamFilterDriver> CreateStreamFilterDriver(bool is_vpn_redirector) override;
  std::shared_ptr<IRdrDriver> CreateRdrDriver() override;
};

}  // namespace plx::driver_bridge::detail
