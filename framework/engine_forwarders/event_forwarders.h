// The engine's calls into the event-routing RPC transport: the endpoint that serves a description, and one
// event with JSON data sent from a local endpoint to one remote endpoint.
//
// Threading: any thread; nothing here locks or keeps state.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "routing/routing_parameters.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc {

// The module's endpoint for the description; empty when there is none. Creates nothing; failures of the
// module's accessor propagate.
std::shared_ptr<IRpcEndpoint> FindEndpoint(const endpoint_descr& description);

// Sends `event_name` with a copy of `data` in a "json" holder from `sender` to the one endpoint `receiver`
// (session 0). An empty sender throws the event sender's error before anything is sent; failures of the
// transport propagate.
void SendEventToEndpoint(const std::shared_ptr<IRpcEndpoint>& sender, const endpoint_descr& receiver,
                         const std::string& event_name, const Json::Value& data,
                         const routing_parameters& parameters);

}  // namespace plx::event_routing::rpc
