// The transport's JSON entry points for the rest of the system: the process's primary endpoint, a request
// sender and an event sender bound to one peer endpoint (the sending endpoint, a copy of the peer's
// description and the session; 0 for events), the one-call request helper and the one-call event of a wide
// text to every endpoint the primary one sends events to. They carry JSON in "json"
// holders so that their users never handle data holders.
//
// Threading: the senders are plain values owned by their users; the functions may be called from any thread.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "routing/routing_parameters.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc {

// The transport module's primary endpoint; primary_endpoint_not_initialized ("event_routing_rpc: The primary
// endpoint has not been initialized yet") before the module's Initialize. The module holder's errors (another
// interface version, a module already gone) propagate.
std::shared_ptr<IRpcEndpoint> GetPrimaryEndpoint();

class GenericEventSender {
 public:
  // Throws exceptions::error "plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL." for an empty
  // endpoint.
  GenericEventSender(std::shared_ptr<IRpcEndpoint> endpoint, const endpoint_descr& target);

  // The event with a copy of `data` in a "json" holder, to the one peer endpoint in session 0; the
  // transport's failures propagate.
  void Send(const std::string& path, const Json::Value& data, const routing_parameters& parameters) const;

  // The event with `data` as it is, to every event resend target of the endpoint (the target is not used).
  void Broadcast(const std::string& path, const const_data& data, const routing_parameters& parameters) const;

  IRpcEndpoint& endpoint() const { return *endpoint_; }
  const endpoint_descr& target() const { return target_; }
  std::uint32_t session() const { return session_; }

 private:
  std::shared_ptr<IRpcEndpoint> endpoint_;
  endpoint_descr target_;
  std::uint32_t session_ = 0;
};

// The event with `text` in a "wstring" holder, through a GenericEventSender bound to the module's primary
// endpoint, to every endpoint the primary one sends events to. An uninitialised primary endpoint is refused
// with the sender's "rpcEndpoint is NULL." error; the module holder's errors propagate.
void SendGenericEvent(const std::string& event_path, const std::wstring& text, const routing_parameters& params);

class GenericRequestSender {
 public:
  // Throws exceptions::error "plx::event_routing::rpc::GenericRequestSender: rpcEndpoint is NULL." for an
  // empty endpoint.
  GenericRequestSender(std::shared_ptr<IRpcEndpoint> endpoint, const endpoint_descr& target, std::uint32_t session);

  // Sends the request with `input` in a "json" holder; `output` and `error` get the JSON of the answer's
  // holders, null for an empty holder or one of another type. Returns whether the peer processed it; the
  // transport's failures propagate.
  bool Send(const std::string& path, const Json::Value& input, Json::Value& output, Json::Value& error,
            const routing_parameters& parameters);

 private:
  std::shared_ptr<IRpcEndpoint> endpoint_;
  endpoint_descr target_;
  std::uint32_t session_ = 0;
};

// One request through a temporary GenericRequestSender.
bool SendGenericRequest(const std::shared_ptr<IRpcEndpoint>& endpoint, const endpoint_descr& target,
                        std::uint32_t session, const std::string& path, const Json::Value& input, Json::Value& output,
                        Json::Value& error, const routing_parameters& parameters);

}  // namespace plx::event_routing::rpc
