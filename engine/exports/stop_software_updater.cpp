// The custom action that cancels a running product update of the software-health service and
// reinitialises that service.
#include "engine/exports/custom_actions.h"

#include <memory>

#include "services/platform_clients/server_control_client.h"
#include "services/platform_clients/vtu_client.h"

namespace plx::mervik::exports {

namespace {

// The state of the service while it updates a product.
constexpr pxp::rpc::IServerControl::ServerStatus kUpdating{2};

}  // namespace

void WINAPI AcsStopSoftwareUpdater(HWND, HINSTANCE, LPSTR, int) {
  try {
    const auto service = std::make_shared<pxp::rpc::server_control_client>();
    if (service->state() == kUpdating) {
      const auto updater = std::make_shared<pxp::rpc::VtuClient>();
      updater->sendProductMessage(nullptr, "Cancel");
      service->stop();
    }
    service->reinitialize();
  } catch (...) {
    // A service that is not there, a failed call or a state out of range ends the action without a trace.
  }
}

}  // namespace plx::mervik::exports
