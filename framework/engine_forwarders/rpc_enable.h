// The guard that keeps the event-routing RPC module initialised: constructing it initialises the module with
// the process's primary endpoint, destroying it closes the module (waiting up to 5 seconds). Its owner holds
// it as long as the process's endpoints must stay reachable, usually in a shared pointer.
//
// Threading: built and destroyed on its owner's thread; the module guards its own initialisation and close.
#pragma once

#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc {

class Enable {
 public:
  // Failures of the module's accessor or initialisation propagate; no guard then exists and nothing is
  // closed. A second guard of the process fails as the module refuses a second initialisation.
  Enable(endpoint_descr primary, trust_predicate trust, notification_handler notifications);
  // Closes the module; a failure of the close is logged and never leaves the destructor.
  ~Enable();
  Enable(const Enable&) = delete;
  Enable& operator=(const Enable&) = delete;

 private:
  bool enabled_ = false;
};

}  // namespace plx::event_routing::rpc
