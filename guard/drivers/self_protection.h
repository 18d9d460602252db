// The self-protection driver as the engine reaches it: a driver object (ISelfProtectionDriver, made by the
// driver bridge module) with a public and a private connection to the driver, and two functions for the
// older callers that open the driver's device themselves. Results are Windows error codes, 0 for success.
//
// Thread safety: a driver object's operations from any thread; the functions from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "guard/drivers/io/device_io.h"

namespace plx::driver_bridge {

class ISelfProtectionDriver : public virtual mi::IExportable {
 public:
  virtual bool IsDriverLoaded() = 0;
  virtual bool IsDriverInstalled() = 0;
  // Connect first; plx::exceptions::error "Unable to establish driver connection (Error: {})" with the code.
  virtual std::shared_ptr<IDeviceIoCommunication> GetPrivateDeviceIo() = 0;
  virtual std::shared_ptr<IDeviceIoCommunication> GetPublicDeviceIo() = 0;
  virtual std::shared_ptr<IDeviceIoObserver> GetPrivateDeviceIoObserver() = 0;
  // Asks the driver to trust (or no longer trust) a process; the request proves it comes from the engine.
  virtual std::uint32_t SetProcessTrust(DWORD process_id, bool trusted) = 0;
  virtual std::uint32_t SetProcessTrustEx(std::uint32_t value, bool flag, std::uint8_t option) = 0;
  virtual std::uint32_t SetValueSwitch(std::uint32_t value, bool on) = 0;
  virtual std::uint32_t NotifyProcessCrash(DWORD process_id) = 0;
  virtual std::uint32_t SendValueAndByte(std::uint32_t value, std::uint8_t byte) = 0;
  // On success `result` is the answer's seventh byte; on failure it is left as it was.
  virtual std::uint32_t QueryByte(std::uint32_t value, std::uint32_t& result) = 0;
  virtual std::uint32_t QueryValue(std::uint32_t& result) = 0;
  virtual std::uint32_t SendTaggedValue(std::uint32_t value) = 0;
  virtual std::uint32_t SetFlagSwitch(bool on) = 0;
};

// "\\.\" with the brand prefix as stored and "SP".
std::wstring SelfProtectionDevicePath();
// Control 0xB2D600AC + 4 × n (n 0 to 255) on that device, without buffers: 0 before an action that installs,
// removes or stops a service or driver, 1 after it. False when the device cannot be opened or the control fails.
bool SendSelfProtectionIoctl(std::uint8_t n);

}  // namespace plx::driver_bridge
