// The accessor of the driver bridge module, in every process that reaches the bridge; the module itself is
// defined by the process's provider (module/driver_bridge_module.cpp).
#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_interface.h"
#include "guard/drivers/driver_bridge.h"

namespace plx::driver_bridge {

namespace {

std::shared_ptr<IDriverBridgeModule> CreateModule() {
  if (!&detail::AcquireDriverBridgeModule) return nullptr;
  return detail::AcquireDriverBridgeModule();
}

}  // namespace

void IDriverBridgeModule::on_missing_instance() {
  throw exceptions::error(126, "The driver bridge module is not available!");
}

std::shared_ptr<IDriverBridgeModule> GetDriverBridgeModule() {
  return mi::ModuleInterface<IDriverBridgeModule, &CreateModule>().Acquire();
}

}  // namespace plx::driver_bridge
