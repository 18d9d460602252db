// An event sender bound to one peer endpoint: the sending endpoint, a copy of the peer's description and the
// session 0. Sending through it belongs to the event bus's client helpers, which call the endpoint's
// BroadcastEvent with these.
//
// Threading: a plain value owned by its user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <json/json.h>

#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc {

class GenericEventSender {
 public:
  // Throws exceptions::error "plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL." for an empty
  // endpoint.
  GenericEventSender(std::shared_ptr<IRpcEndpoint> endpoint, const endpoint_descr& target);

  IRpcEndpoint& endpoint() const { return *endpoint_; }
  const endpoint_descr& target() const { return target_; }
  std::uint32_t session() const { return session_; }

 private:
  std::shared_ptr<IRpcEndpoint> endpoint_;
  endpoint_descr target_;
  std::uint32_t session_ = 0;
};

// Sends one request (path and input) from `endpoint` to `target` in `session`; fills the output and the
// error data and answers whether the request succeeded. May throw errors of plx::exceptions::detail::base.
bool SendGenericRequest(const std::shared_ptr<IRpcEndpoint>& endpoint, const endpoint_descr& target,
                        std::uint32_t session, const std::string& path, const Json::Value& input,
                        Json::Value& output, Json::Value& error, const routing_parameters& parameters);

}  // namespace plx::event_routing::rpc
