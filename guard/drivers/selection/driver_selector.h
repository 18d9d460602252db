// The process-wide driver selector's interface: which concrete instance of a driver type (number 0, 1 or 2)
// the process talks to, and that instance's port, service and device names. Every operation selects first
// (the API-version handshake for the numbered drivers) and then answers for the recorded number. Reached
// through the object-instance framework (GetDriverSelector).
//
// Thread safety: any thread; selection is serialised by the selector.
#pragma once

#include <memory>
#include <string>

#include "guard/drivers/driver_types.h"

namespace plx::driver_bridge::detail {

class IDriverSelector {
 public:
  virtual ~IDriverSelector() = default;
  virtual std::wstring SelectPort(DriverType type) = 0;
  virtual std::wstring SelectDriver(DriverType type) = 0;
  virtual std::wstring SelectDevice(DriverType type, DeviceType device) = 0;
  virtual std::wstring SelectDevice(DriverType type) = 0;
  virtual bool IsDriverLoaded(DriverType type) = 0;
  virtual bool IsDriverInstalled(DriverType type) = 0;
  virtual void ReleaseAll() = 0;
};

// The selector's instance from the object-instance framework; its errors pass.
std::shared_ptr<IDriverSelector> GetDriverSelector();

// Registers the selector's and the seam's factories with the object-instance framework, once per process (the
// module does so when it is created; the seam lists the selector as its dependency).
void RegisterDriverBridgeFactories();

}  // namespace plx::driver_bridge::detail
