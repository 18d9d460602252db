#include "guard/drivers/objects/filter_drivers.h"

#include <mutex>
#include <stdexcept>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "guard/drivers/io/device_io_communication.h"
#include "guard/drivers/io/device_io_observer.h"
#include "guard/drivers/selection/driver_selector.h"
#include "products/identity/this_product.h"

namespace plx::driver_bridge::detail {

namespace {

log::LogSite MonitorSite(int line) { return log::LogSite("drvBrg", "2059C90C", line); }

constexpr std::uint32_t kDeviceNotAvailable = 4319;
constexpr std::uint32_t kInternalError = 1359;

}  // namespace

AntiRootKitDriver::AntiRootKitDriver() : name_(branding::GetThisProduct().prefix + L"ArPot") {}

bool AntiRootKitDriver::IsDriverLoaded() { return GetDriverSelector()->IsDriverLoaded(DriverType::AntiRootKit); }

bool AntiRootKitDriver::IsDriverInstalled() { return GetDriverSelector()->IsDriverInstalled(DriverType::AntiRootKit); }

void AntiRootKitDriver::Initialize(HANDLE device) {
  device_ = device;
  io_ = std::make_shared<DeviceIoCommunication>(device);
  observer_ = std::make_shared<DeviceIoObserver>(io_);
  initialized_ = true;
}

void AntiRootKitDriver::Uninitialize() {
  observer_.reset();
  io_.reset();
  device_ = nullptr;
  initialized_ = false;
}

std::shared_ptr<IDeviceIoCommunication> AntiRootKitDriver::GetDeviceIo() {
  if (!initialized_) throw std::runtime_error("Io control call failed as anti rootKit driver isn't initialized");
  return io_;
}

std::shared_ptr<IDeviceIoObserver> AntiRootKitDriver::GetDeviceIoObserver() {
  if (!initialized_) throw std::runtime_error("Io observer call failed as anti rootKit driver isn't initialized");
  return observer_;
}

bool MonitorFilterDriver::IsDriverLoaded() { return GetDriverSelector()->IsDriverLoaded(DriverType::MonitorFilter); }

bool MonitorFilterDriver::IsDriverInstalled() {
  return GetDriverSelector()->IsDriverInstalled(DriverType::MonitorFilter);
}

std::shared_ptr<IDeviceIoCommunication> MonitorFilterDriver::GetDeviceIo() {
  {
    std::shared_lock<std::shared_mutex> shared(lock_);
    if (connected_) return io_;
  }
  std::unique_lock<std::shared_mutex> exclusive(lock_);
  if (connected_) return io_;
  std::uint32_t error = ERROR_SUCCESS;
  if (!IsDriverLoaded()) {
    log::Warning(MonitorSite(__LINE__), "Failed to establish public connection to the monitor driver. Driver is not loaded");
    error = kDeviceNotAvailable;
  } else {
    const std::wstring path = GetDriverSelector()->SelectDevice(DriverType::MonitorFilter, DeviceType::Default);
    const std::shared_ptr<IWindowsApi> api = GetWindowsApi();
    SharedFileHandle handle =
        api->CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (!IsValid(handle)) {
      const DWORD last = api->GetLastError();
      log::Warning(MonitorSite(__LINE__), "Failed to establish public connection to the monitor driver (Error: {})", last);
      error = last ? last : kInternalError;
    } else {
      handle_ = handle;
      io_ = std::make_shared<DeviceIoCommunication>(path, std::move(handle));
      connected_ = true;
      log::Debug(MonitorSite(__LINE__), "Established public connection to the monitor driver");
      return io_;
    }
  }
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                          "Unable to establish driver connection (Error: {})", error);
}

bool SandboxDriver::IsDriverLoaded() { return GetDriverSelector()->IsDriverLoaded(DriverType::Sandbox); }

bool SandboxDriver::IsDriverInstalled() { return GetDriverSelector()->IsDriverInstalled(DriverType::Sandbox); }

}  // namespace plx::driver_bridge::detail
