#include "routing/rpc/generic_event_sender.h"

#include <utility>

#include "framework/exceptions/exceptions.h"

namespace plx::event_routing::rpc {

GenericEventSender::GenericEventSender(std::shared_ptr<IRpcEndpoint> endpoint, const endpoint_descr& target)
    : endpoint_(std::move(endpoint)), target_(target) {
  if (!endpoint_) throw exceptions::error(-1, "plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL.");
}

}  // namespace plx::event_routing::rpc
