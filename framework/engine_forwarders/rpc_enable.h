// The guard that keeps the event-routing RPC module initialised: constructing it initialises the module with
// the process's primary endpoint, destroying it closes the module (waiting up to 5 seconds). Its owner holds
// it as long as the process's endpoints must stay reachable, usually in a shared pointer.
//
// Threading: built and destroyed on its owner's thread; the module guards its own initialisation and close.
#pragma once

#include <cstdint>

#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc {

class Enable {
 public:
  // Failures of the module's accessor or initialisation propagate; no guard then exists and nothing is
  // closed. A second guard of the process fails as the module refuses a second initialisation.
  // The primary endpoint gets the trust level and the session filter (empty: the module's default).
  Enable(endpoint_descr primary, std::int32_t trust_level, trust_predicate trust, session_filter filter);
  // Closes the module; a failure of the close is logged and never leaves the destructor.
  ~Enable();
  Enable(const Enable&) = delete;
  Enable& operator=(const Enable&) = delete;

 private:
  bool enabled_ = false;
};

}  // namespace plx::event_routing::rpc
