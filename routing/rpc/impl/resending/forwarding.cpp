// Forwarding of local traffic to the resend targets: the bodies of the forwarding handlers, the fan-out of
// one message over the sessions of one target, the send slots that address every resend target of a kind,
// the start announcement, and the default filter of the sessions a forwarded message may go to.
#include <set>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/machine/sessions/sessions.h"
#include "routing/client/client.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/contexts/connection_events.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"

namespace plx::event_routing::rpc::impl {

namespace {

// Passes local messages on to the endpoints registered as resend targets. The Resend methods serve
// one mask and respect the sending rules, while BroadcastEvent, SendRequest and SendDrifton
// address every target of a kind directly. Both routes build one FanOut per message and share it
// across targets: it holds the parameters, their serialized form and the object bindings already
// served. to_new_sessions expands a target into sessions and skips bindings that had their turn.
// Events and driftons go to all targets, whereas a request stops at the first one that handles it.
constexpr const char* k_source = "7E0F0115";
constexpr const char* k_initialized_event = "event_routing.rpc.endpoint.initialized";

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

// A message without data can be sent, so null counts as serializable.
bool serializable(const const_data& data) { return !data || data->GetData().IsSerializable(); }

// A failed query, for instance for a session that no longer exists, counts as not active.
bool session_active(std::uint32_t session) {
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSConnectState, &buffer, &bytes)) return false;
  // The API returns every kind of information through a string pointer; for this class the buffer
  // holds an enum value. The size is tested before the read, and the read has to come before the
  // buffer is freed.
  const bool active = bytes >= 4 && *reinterpret_cast<const WTS_CONNECTSTATE_CLASS*>(buffer) == WTSActive;
  WTSFreeMemory(buffer);
  return active;
}

// Sends to each session the target's callable yields (for the parameters the message came with) whose
// object binding is not served yet, until `send` answers true; an empty callable throws
// std::bad_function_call.
template <class Send>
bool to_new_sessions(const RpcEndpoint::ResenderData& resender, notification_type kind, const std::string& path,
                     RpcEndpoint::FanOut& fan, Send send) {
  for (const std::uint32_t session : resender.sessions(kind, path, fan.message)) {
    const std::shared_ptr<const full_endpoint_descr> target = resender.described.Of(resender.target, session);
    // insert reports whether the binding is new, and send runs only if it is. With bindings A, B,
    // A, the second A is skipped. A binding counts as served before the send, so a failed send is
    // not repeated through another registration.
    if (fan.served.insert(target->object_binding).second && send(*target)) return true;
  }
  return false;
}

}  // namespace

// Without a target_session entry, a local message may go to any session. Otherwise the number
// decides: 2 admits session 2 and refuses session 1, and the negative values are special cases.
bool RpcEndpoint::DefaultSessionFilter(notification_type, const routing_parameters& parameters,
                                       std::uint32_t session) {
  // A message that came from another endpoint is not passed on at a remote endpoint's request.
  if (parameters.count("rpc_sender_endpoint_name")) return false;
  const auto target = parameters.find("target_session");
  if (target == parameters.end()) return true;
  switch (target->second.numValue) {
    // Keeps a message on this machine's side of the endpoint; publish_result uses it for the
    // outcome of an ask.
    case -3:
      return false;
    case -2:
      return true;
    case -1:
      // Admits the session only if it is active at the moment the message is forwarded.
      return session_active(session);
    default:
      return target->second.numValue == static_cast<std::int64_t>(session);
  }
}

// The callback always answers false, which keeps the loop going through all sessions. SendEvent
// swallows its exceptions, so one unreachable peer doesn't cost the others the event.
void RpcEndpoint::SendEventToSessions(const ResenderData& resender, const std::string& path, const const_data& data,
                                      FanOut& fan) {
  to_new_sessions(resender, notification_type::event, path, fan, [&](const full_endpoint_descr& target) {
    SendEvent(target, path, data, fan.outgoing, fan.serialized, fan.direct);
    return false;
  });
}

// Stops at the first session whose peer handled the request. A negative status throws out of
// SendRequestToEndpoint and ends the search, so later sessions are not tried.
bool RpcEndpoint::SendRequestToResender(const ResenderData& resender, const std::string& path,
                                        const const_data& input, mutable_data& output, mutable_data& error,
                                        FanOut& fan) {
  return to_new_sessions(resender, notification_type::request, path, fan, [&](const full_endpoint_descr& target) {
    return SendRequestToEndpoint(target, path, input, output, error, fan.outgoing, fan.serialized, fan.direct);
  });
}

// Sessions are served one after another on the same output and error, so each peer sees what the
// previous successful one left there.
void RpcEndpoint::SendDriftonToResender(const ResenderData& resender, const std::string& path,
                                        const const_data& input, mutable_data& output, mutable_data& error,
                                        FanOut& fan) {
  to_new_sessions(resender, notification_type::drifton, path, fan, [&](const full_endpoint_descr& target) {
    SendDriftonToEndpoint(target, path, input, output, error, fan.outgoing, fan.serialized, fan.direct);
    return false;
  });
}

// Forwards an event for one mask. Data that can't be serialized is left out, as is a message that
// MayBeSentTo refuses for this endpoint itself; each target is checked again in the send.
void RpcEndpoint::ResendEvent(const std::string& mask, const std::string& path, const const_data& data,
                              routing_parameters parameters) {
  if (!serializable(data) || !MayBeSentTo(parameters, GetFullDescription())) return;
  FanOut fan(parameters, false);
  // Starting with the bindings that earlier masks served prevents duplicates: a target registered
  // under two masks that both match the path receives the message once.
  fan.served = ServedByEarlierMasks(notification_type::event, mask, path, parameters);
  for (const auto& resender : GetResenders(notification_type::event, mask)) {
    SendEventToSessions(*resender, path, data, fan);
  }
}

// True means that a target handled the request and filled output and error. False covers both a
// message that may not be forwarded and one that no target took.
bool RpcEndpoint::ResendRequest(const std::string& mask, const std::string& path, const const_data& input,
                                mutable_data& output, mutable_data& error, routing_parameters parameters) {
  if (!serializable(input) || !MayBeSentTo(parameters, GetFullDescription())) return false;
  FanOut fan(parameters, false);
  fan.served = ServedByEarlierMasks(notification_type::request, mask, path, parameters);
  for (const auto& resender : GetResenders(notification_type::request, mask)) {
    if (SendRequestToResender(*resender, path, input, output, error, fan)) return true;
  }
  return false;
}

void RpcEndpoint::ResendDrifton(const std::string& mask, const std::string& path, const const_data& input,
                                mutable_data& output, mutable_data& error, routing_parameters parameters) {
  // Output and error cross the wire together with the input, so all three must be serializable.
  if (!serializable(input) || !serializable(output) || !serializable(error) ||
      !MayBeSentTo(parameters, GetFullDescription())) {
    return;
  }
  FanOut fan(parameters, false);
  fan.served = ServedByEarlierMasks(notification_type::drifton, mask, path, parameters);
  for (const auto& resender : GetResenders(notification_type::drifton, mask)) {
    SendDriftonToResender(*resender, path, input, output, error, fan);
  }
}

// Reaches every event target whatever its mask. The fan-out is direct, so the send skips the
// MayBeSentTo check, yet each target's session callable still decides which sessions get the
// event.
void RpcEndpoint::BroadcastEvent(const std::string& event_name, const const_data& data,
                                 const routing_parameters& parameters) {
  FanOut fan(DirectEntry("BroadcastEvent", "event", event_name, data, parameters), true);
  for (const auto& resender : GetResendersOfKind(notification_type::event)) {
    SendEventToSessions(*resender, event_name, data, fan);
  }
}

bool RpcEndpoint::SendRequest(const std::string& path, const const_data& input, mutable_data& output,
                              mutable_data& error, const routing_parameters& parameters) {
  FanOut fan(DirectEntry("SendRequest", "request", path, input, parameters), true);
  bool handled = false;
  for (const auto& resender : GetResendersOfKind(notification_type::request)) {
    // The assignment inside the condition is intended: handled keeps the last answer for the
    // return below, and the loop ends with the first true.
    if ((handled = SendRequestToResender(*resender, path, input, output, error, fan))) break;
  }
  // The bus's rule: unhandled raises unless the caller suppressed it.
  return handled ? true : CheckRequestProcessed(path, parameters, false, error);
}

// There is no answer to say whether any target took the drifton; the caller sees only what became
// of first and second.
void RpcEndpoint::SendDrifton(const std::string& path, const const_data& input, mutable_data& first,
                              mutable_data& second, const routing_parameters& parameters) {
  FanOut fan(DirectEntry("SendDrifton", "drifton", path, input, parameters), true);
  for (const auto& resender : GetResendersOfKind(notification_type::drifton)) {
    SendDriftonToResender(*resender, path, input, first, second, fan);
  }
}

// Announces the endpoint under one event name twice, through the module's ad hoc broadcast and to
// the event targets registered so far. The data is the full connection string, the form in which
// RepeatAskForResending takes a peer, so a listener can use it to renew its asks.
void RpcEndpoint::BroadcastEndPointInitializedEvent() {
  log::Debug(site(__LINE__),
             "plx::event_routing::rpc::impl::RpcEndpoint::BroadcastEndPointInitializedEvent(this=\"{}\")",
             GetIdUtf8());
  const data_ptr data = MakeWideStringData(GetFullDescription().connection_string);
  GetModule().BroadcastAdHocEvent(k_initialized_event, data, {});
  BroadcastEvent(k_initialized_event, data, {});
}

}  // namespace plx::event_routing::rpc::impl
