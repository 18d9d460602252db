// The factories of the bridge's framework singletons: the selector, and the seam that depends on it.
#include <mutex>

#include "guard/drivers/selection/driver_selection.h"
#include "guard/drivers/seam/windows_api.h"
#include "tasks/quorvix/ring.h"

namespace plx::driver_bridge::detail {

void RegisterDriverBridgeFactories() {
  // Once per process: the framework refuses a second registration of a type.
  static std::once_flag registered;
  std::call_once(registered, [] {
    quorvix::IFactories& factories = quorvix::Ring::Instance().Factories();
    quorvix::RegisterTypedFactory<IDriverSelector>(factories, [] { return new DriverSelector; },
                                                   quorvix::registered_flag);
    quorvix::RegisterTypedFactory<IWindowsApi>(factories, [] { return new WindowsApi; }, quorvix::registered_flag,
                                               {typeid(IDriverSelector)});
  });
}

}  // namespace plx::driver_bridge::detail
