// The endpoint's resending slots, which are not built yet: each refuses with E_NOTIMPL, so a
// caller learns that nothing was resent.
#include <string>

#include "framework/exceptions/exceptions.h"
#include "routing/rpc/impl/rpc_endpoint.h"

namespace plx::event_routing::rpc::impl {

namespace {

// Each slot here fails through this one helper, which throws an exceptions::error with a fixed
// status and a message naming the called method. The slots read none of their arguments, so these
// stay unnamed, and they leave the endpoint and the caller's output references untouched. Callers
// have to expect an exception from every one of these calls, the void ones included.
[[noreturn]] void not_built(const char* slot) {
  // The literal is too large for a signed 32-bit int, so the cast yields the negative value
  // -2147467263, which a test for "status < 0" recognises as a failure. The concatenated message
  // is a temporary that lives until the exception has been constructed.
  throw exceptions::error(static_cast<int>(0x80004001),
                          (std::string("plx::event_routing::rpc::impl::RpcEndpoint::") + slot + ": not available")
                              .c_str());
}

}  // namespace

void RpcEndpoint::ClearAllowedResendingMasks() { not_built("ClearAllowedResendingMasks"); }
void RpcEndpoint::AddAllowedEventResendingMask(const std::string&) { not_built("AddAllowedEventResendingMask"); }
void RpcEndpoint::AddAllowedRequestOrDriftonResendingMask(const std::string&) {
  not_built("AddAllowedRequestOrDriftonResendingMask");
}
void RpcEndpoint::ResendTo(const std::string&, const endpoint_descr&, target_sessions) { not_built("ResendTo"); }
void RpcEndpoint::ResendEventsTo(const std::string&, const endpoint_descr&, target_sessions) {
  not_built("ResendEventsTo");
}
void RpcEndpoint::ResendRequestsTo(const std::string&, const endpoint_descr&, target_sessions) {
  not_built("ResendRequestsTo");
}
void RpcEndpoint::ResendDriftonsTo(const std::string&, const endpoint_descr&, target_sessions) {
  not_built("ResendDriftonsTo");
}
void RpcEndpoint::ResendRequestsOrDriftonsTo(const std::string&, const endpoint_descr&, target_sessions) {
  not_built("ResendRequestsOrDriftonsTo");
}
// No return statement is needed: not_built is [[noreturn]], so control cannot reach the end of
// this non-void function.
std::int32_t RpcEndpoint::AskToResendToMe(const std::string&, const endpoint_descr&) { not_built("AskToResendToMe"); }
void RpcEndpoint::AskToResendEventsToMe(const std::string&, const endpoint_descr&) {
  not_built("AskToResendEventsToMe");
}
void RpcEndpoint::AskToResendRequestsOrDriftonsToMe(const std::string&, const endpoint_descr&) {
  not_built("AskToResendRequestsOrDriftonsToMe");
}
void RpcEndpoint::BroadcastEndPointInitializedEvent() { not_built("BroadcastEndPointInitializedEvent"); }
void RpcEndpoint::BroadcastEvent(const std::string&, const const_data&, const routing_parameters&) {
  not_built("BroadcastEvent");
}
// An unavailable send shows up as an exception, never as false, so it can't be mistaken for a
// request that nobody handled.
bool RpcEndpoint::SendRequest(const std::string&, const const_data&, mutable_data&, mutable_data&,
                              const routing_parameters&) {
  not_built("SendRequest");
}
void RpcEndpoint::SendDrifton(const std::string&, const const_data&, mutable_data&, mutable_data&,
                              const routing_parameters&) {
  not_built("SendDrifton");
}

}  // namespace plx::event_routing::rpc::impl
