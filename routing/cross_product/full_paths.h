// Full paths: a bus path with an optional bracketed prefix of endpoint parameters, "[key=value;key]a.b". The
// first "]" closes the prefix (no escaping); parameters are split at ";" (empty ones ignored) and at their
// first "=". The parameter "target" says where a request goes: empty or absent, the local bus; "{local}" in
// any letter case, the local bus kept from leaving the process; any other text, a named endpoint ("binding_str="
// and a string binding names one by its binding; such a binding's own "]" cuts it, see MakeTargetValue).
//
// Threading: pure functions; send_generic_request runs the request on the caller's thread.
#pragma once

#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "routing/interfaces.h"

namespace plx::event_routing {

// error "plx::event_routing::ParseFullPath: Invalid full path. Missing ']' character." for "[" without "]".
void ParseFullPath(const std::string& full_path, std::string& endpoint_part, std::string& path);
std::vector<std::string> SplitEndpointParameters(const std::string& endpoint_part);
void SplitEndpointParameter(const std::string& parameter, std::string& key, std::string& value);
// The value of the first "target" parameter (keys are case-sensitive), empty when none.
void ParseTargetPath(const std::string& full_path, std::string& target, std::string& path);
std::string AddEndpointParameter(const std::string& full_path, const std::string& key, const std::string& value);
// The full path unchanged for an empty value, else with a further "target" parameter.
std::string MakeTargetPath(const std::string& target_value, const std::string& full_path);

namespace rpc {
// What a process without an initialised transport raises for a named target.
class primary_endpoint_not_initialized : public exceptions::logic_error {
 public:
  primary_endpoint_not_initialized()
      : exceptions::logic_error(-1, "event_routing_rpc: The primary endpoint has not been initialized yet") {}
};
}  // namespace rpc

}  // namespace plx::event_routing

namespace plx::binding {

// How a request reaches a named target (a plain endpoint name or "binding_str=" and a string binding), session
// 0, through the process's primary RPC endpoint. The bus sits below the RPC transport, so the transport's
// module installs this when it is made and takes it away when it goes.
using named_target_sender = bool (*)(const std::string& target, const std::string& path,
                                     const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
                                     event_routing::data_ptr& error,
                                     const event_routing::routing_parameters& parameters);
void SetNamedTargetSender(named_target_sender sender);

// How an event with a wide text goes to every endpoint the primary RPC endpoint sends events to (the
// transport's SendGenericEvent), installed by the transport's module the same way, so that modules below the
// transport can send one without linking it.
using generic_event_sender = void (*)(const std::string& event_path, const std::wstring& text,
                                      const event_routing::routing_parameters& parameters);
void SetGenericEventSender(generic_event_sender sender);
// Through the installed sender; primary_endpoint_not_initialized while no transport module is there.
void send_generic_event(const std::string& event_path, const std::wstring& text,
                        const event_routing::routing_parameters& parameters);

// Sends the request named by a full path: locally for an empty target, locally with "target_session" -3 for
// "{local}", to the named target through the installed sender otherwise (primary_endpoint_not_initialized
// while no transport module is there).
bool send_generic_request(const std::string& full_path, const event_routing::const_data_ptr& input,
                          event_routing::data_ptr& output, event_routing::data_ptr& error,
                          const event_routing::routing_parameters& parameters);

}  // namespace plx::binding
