// The named targets of full paths, which need the RPC transport: the target value of an endpoint
// descriptor, the descriptor a target names, and the send of a request to a named target through the
// process's primary endpoint that the transport's module installs for send_generic_request. Built into the
// transport's library, above the bus.
//
// Threading: pure functions; the send runs on the caller's thread.
#pragma once

#include <string>

#include "routing/interfaces.h"
#include "routing/rpc/endpoint_descr.h"

namespace plx::event_routing {

// The descriptor's connection string for session 0 in UTF-8: the endpoint name, or "binding_str=" and its
// string binding when it has an object UUID. Such a binding holds "]", which ends a full path's endpoint part:
// MakeTargetPath with it gives a path whose target is cut there.
std::string MakeTargetValue(const rpc::endpoint_descr& descriptor);

}  // namespace plx::event_routing

namespace plx::event_routing::rpc {

// "binding_str=" and a string binding: the endpoint and object UUID of the binding (error
// RPC_S_INVALID_STRING_BINDING when it does not parse); any other non-empty text: a plain name of kind 0.
endpoint_descr TargetDescriptor(const std::string& target);

// The primary endpoint's request to the target's descriptor in session 0; the errors of GetPrimaryEndpoint
// and of the send propagate.
bool SendToNamedTarget(const std::string& target, const std::string& path, const const_data_ptr& input,
                       data_ptr& output, data_ptr& error, const routing_parameters& parameters);

}  // namespace plx::event_routing::rpc
