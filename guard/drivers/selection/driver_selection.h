// DriverSelector: the process-wide choice of the driver instance of each type. For the numbered drivers
// (monitor filter, stream filter) it tries numbers 0, 1 and 2: installed (service database), loaded (or
// loaded now through the Filter Manager), the device opens and answers the API-version handshake; the first
// that accepts is recorded for the life of the selector. The other types are number 0 at once. ReleaseAll,
// also run on the framework's unload notification, sends the release control to each selected numbered
// driver.
//
// Thread safety: any thread; one mutex serialises selection and release. The service checks and the device
// fallback take no lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "guard/drivers/selection/driver_selector.h"
#include "tasks/quorvix/single.h"

namespace plx::driver_bridge::detail {

class DriverSelector : public quorvix::Single<IDriverSelector, DriverSelector> {
 public:
  DriverSelector();
  ~DriverSelector() override;
  DriverSelector(const DriverSelector&) = delete;
  DriverSelector& operator=(const DriverSelector&) = delete;

  std::wstring SelectPort(DriverType type) override;
  std::wstring SelectDriver(DriverType type) override;
  std::wstring SelectDevice(DriverType type, DeviceType device) override;
  std::wstring SelectDevice(DriverType type) override;
  bool IsDriverLoaded(DriverType type) override;
  bool IsDriverInstalled(DriverType type) override;
  void ReleaseAll() override;

  virtual bool CheckLoaded(DriverType type, std::uint32_t number);
  virtual bool CheckInstalled(DriverType type, std::uint32_t number);

 private:
  // Selects the type's number when none is recorded; throws when no driver accepts.
  std::uint32_t Connect(DriverType type, DeviceType device);
  void Release(DriverType type, std::uint32_t number);
  bool DeviceFallback(DriverType type, std::uint32_t number);

  std::mutex lock_;
  std::uint32_t unload_registration_ = 0;
  std::map<DriverType, std::uint32_t> selected_;
};

}  // namespace plx::driver_bridge::detail
