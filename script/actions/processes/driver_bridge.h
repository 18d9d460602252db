// The driver bridge as the install actions reach it: the process-wide module of the suite's driver bridge
// and, from it, the self-protection driver, which can be asked to trust a process. The module is linked in
// by whoever provides it, through AcquireDriverBridgeModule; without one, GetDriverBridgeModule raises.
//
// Thread safety: GetDriverBridgeModule from any thread; a driver object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/mi/interfaces.h"
#include "platform/base/types.h"

namespace plx::driver_bridge {

class ISelfProtectionDriver {
 public:
  virtual ~ISelfProtectionDriver() = default;
  virtual bool IsDriverLoaded() = 0;
  // Connects first when not connected (the connection's error code when that fails); the driver's status,
  // 0 on success.
  virtual std::uint32_t SetProcessTrust(DWORD process_id, bool trust) = 0;
};

class IDriverBridgeModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::driver_bridge::IDriverBridgeModule";
  static constexpr unsigned interface_version = mi::unchecked_interface_version;
  // No module: plx::exceptions::error 126 (ERROR_MOD_NOT_FOUND).
  [[noreturn]] static void on_missing_instance();

  // A new driver object, not connected yet.
  virtual std::shared_ptr<ISelfProtectionDriver> CreateSelfProtectionDriver() = 0;
};

namespace detail {
// Defined by the module's provider; absent, there is no module.
[[gnu::weak]] std::shared_ptr<IDriverBridgeModule> AcquireDriverBridgeModule();
}  // namespace detail

std::shared_ptr<IDriverBridgeModule> GetDriverBridgeModule();

}  // namespace plx::driver_bridge
