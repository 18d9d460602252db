// The anti-rootkit driver object (it opens nothing: its owner hands it a device handle) and the monitor
// filter and sandbox minifilter objects, each a filter communication port of its driver type; the monitor
// filter also keeps a public device connection for controls.
//
// Thread safety: the anti-rootkit object's Initialize and Uninitialize belong to its owner's thread, its
// getters to any thread once initialised; the monitor filter's lock serialises its public connection.
#pragma once

#include <atomic>
#include <shared_mutex>

#include "guard/drivers/driver_interfaces.h"
#include "guard/drivers/ports/communication_port.h"
#include "guard/drivers/seam/windows_api.h"

namespace plx::driver_bridge::detail {

class AntiRootKitDriver final : public IAntiRootKitDriver {
 public:
  AntiRootKitDriver();
  const char* ImplementationTypeName() const noexcept override { return "plx::driver_bridge::detail::AntiRootKitDriver"; }
  bool IsDriverLoaded() override;
  bool IsDriverInstalled() override;
  void Initialize(HANDLE device) override;
  void Uninitialize() override;
  bool IsInitialized() override { return initialized_; }
  std::shared_ptr<IDeviceIoCommunication> GetDeviceIo() override;
  std::shared_ptr<IDeviceIoObserver> GetDeviceIoObserver() override;

 private:
  HANDLE device_ = nullptr;
  std::wstring name_;
  std::atomic<bool> initialized_{false};
  std::shared_ptr<IDeviceIoObserver> observer_;
  std::shared_ptr<IDeviceIoCommunication> io_;
};

class MonitorFilterDriver final : public CommunicationPortInjector<IMonitorFilterDriver> {
 public:
  MonitorFilterDriver() : CommunicationPortInjector(DriverType::MonitorFilter) {}
  const char* ImplementationTypeName() const noexcept override {
    return "plx::driver_bridge::detail::MonitorFilterDriver";
  }
  bool IsDriverLoaded() override;
  bool IsDriverInstalled() override;
  std::shared_ptr<IDeviceIoCommunication> GetDeviceIo() override;

 private:
  bool connected_ = false;
  std::shared_mutex lock_;
  std::shared_ptr<IDeviceIoCommunication> io_;
  SharedFileHandle handle_;
};

class SandboxDriver final : public CommunicationPortInjector<ISandboxDriver> {
 public:
  SandboxDriver() : CommunicationPortInjector(DriverType::Sandbox) {}
  const char* ImplementationTypeName() const noexcept override { return "plx::driver_bridge::detail::SandboxDriver"; }
  bool IsDriverLoaded() override;
  bool IsDriverInstalled() override;
};

}  // namespace plx::driver_bridge::detail
