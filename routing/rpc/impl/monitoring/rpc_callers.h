// Who sent a request that arrived over RPC, as the transport's own handlers judge it: the receiving local
// endpoint and the sending endpoint named by the routing parameters the transport adds, and whether the
// receiving endpoint would itself let that caller send that path (its trust predicate for the caller's
// process, which the transport reads from the connection, and its accepted masks). Parameters a local
// sender makes up name no endpoint that accepts it.
//
// Threading: pure functions over the module's endpoint maps.
#pragma once

#include <memory>
#include <string>

#include "routing/routing_parameters.h"
#include "routing/rpc/endpoint_descr.h"

namespace plx::event_routing::rpc::impl {

class Module;
class RpcEndpoint;

// "rpc_sender_endpoint_full_name" as a connection string; empty when absent.
endpoint_descr SenderEndpointDescr(const routing_parameters& parameters);
// The local endpoint that received `path` from a caller it trusts and lets send it; null otherwise.
std::shared_ptr<RpcEndpoint> AcceptingEndpoint(Module& module, const routing_parameters& parameters,
                                               const std::string& path);

}  // namespace plx::event_routing::rpc::impl
