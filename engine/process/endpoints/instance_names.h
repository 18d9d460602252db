// The event-routing endpoints of the product's service, tool service and UI: the current name formed from
// the running product's short company name, and the legacy name of the brand when no endpoint answers under
// the current one.
//
// Threading: any thread; each call asks the transport once.
#pragma once

#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"

namespace plx::mervik {

event_routing::rpc::endpoint_descr GetServiceInstanceName(event_routing::rpc::IModule& transport);
event_routing::rpc::endpoint_descr GetToolServiceInstanceName(event_routing::rpc::IModule& transport);
// Per-session; probed in the session the transport reports for this process.
event_routing::rpc::endpoint_descr GetUiInstanceName(event_routing::rpc::IModule& transport);

}  // namespace plx::mervik
