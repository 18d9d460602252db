#include "routing/rpc/rpc_module.h"

#include "framework/exceptions/exceptions.h"

namespace plx::event_routing::rpc {

void IModule::on_missing_instance() {
  throw exceptions::error(-1, "event_routing_rpc: Module has been already destroyed.");
}

}  // namespace plx::event_routing::rpc
