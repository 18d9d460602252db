// The endpoint's sending slots, which are not built yet: each refuses with E_NOTIMPL, so a
// caller learns that nothing was resent or sent.
#include <string>

#include "framework/exceptions/exceptions.h"
#include "routing/rpc/impl/rpc_endpoint.h"

namespace plx::event_routing::rpc::impl {

namespace {

[[noreturn]] void not_built(const char* slot) {
  throw exceptions::error(static_cast<int>(0x80004001),
                          (std::string("plx::event_routing::rpc::impl::RpcEndpoint::") + slot + ": not available")
                              .c_str());
}

}  // namespace

void RpcEndpoint::BroadcastEvent(const endpoint_descr&, std::uint32_t, const std::string&,
                                 const std::shared_ptr<serialization::IDataHolder>&, const routing_parameters&) {
  not_built("BroadcastEvent");
}
bool RpcEndpoint::SendRequest(const std::string&, const const_data&, mutable_data&, mutable_data&,
                              const routing_parameters&) {
  not_built("SendRequest");
}
bool RpcEndpoint::SendRequest(const endpoint_descr&, std::uint32_t, const std::string&, const const_data&,
                              mutable_data&, mutable_data&, const routing_parameters&) {
  not_built("SendRequest");
}
void RpcEndpoint::SendDrifton(const std::string&, const const_data&, mutable_data&, mutable_data&,
                              const routing_parameters&) {
  not_built("SendDrifton");
}
void RpcEndpoint::SendDrifton(const endpoint_descr&, std::uint32_t, const std::string&, const const_data&,
                              mutable_data&, mutable_data&, const routing_parameters&) {
  not_built("SendDrifton");
}

}  // namespace plx::event_routing::rpc::impl
