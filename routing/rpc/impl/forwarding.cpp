// Forwarding of local traffic to the resend targets: the bodies of the forwarding handlers, the fan-out of
// one message over the sessions of one target, the broadcast slot to every event target, the start
// announcement, and the filters that decide whether a message may go to a target or session.
#include <set>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/sessions.h"
#include "routing/client/client.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/connection_events.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/rpc_endpoint.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0115";
constexpr const char* k_initialized_event = "event_routing.rpc.endpoint.initialized";

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

bool serializable(const const_data& data) { return !data || data->GetData().IsSerializable(); }

bool session_active(std::uint32_t session) {
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSConnectState, &buffer, &bytes)) return false;
  const bool active = bytes >= 4 && *reinterpret_cast<const WTS_CONNECTSTATE_CLASS*>(buffer) == WTSActive;
  WTSFreeMemory(buffer);
  return active;
}

// Sends to each session the target's callable yields whose object binding is not served yet, until `send`
// answers true; an empty callable throws std::bad_function_call.
template <class Send>
bool to_new_sessions(const RpcEndpoint::ResenderData& resender, notification_type kind, const std::string& path,
                     const routing_parameters& parameters, std::set<std::wstring>& served, Send send) {
  for (const std::uint32_t session : resender.sessions(kind, path, parameters)) {
    const full_endpoint_descr target(resender.target, session);
    if (served.insert(target.object_binding).second && send(target)) return true;
  }
  return false;
}

}  // namespace

bool RpcEndpoint::MayBeSentTo(const routing_parameters& parameters, const full_endpoint_descr& target) const {
  if (RoutingParameterGreaterThan(parameters, "required_trust_level", GetTrustLevel())) return false;
  if (IsNotForwarded(parameters)) return false;
  return !RoutingParameterEqualsText(parameters, "rpc_sender_endpoint_full_name",
                                     strings::ToUtf8(target.connection_string));
}

bool RpcEndpoint::DefaultSessionFilter(notification_type, const routing_parameters& parameters,
                                       std::uint32_t session) {
  // A message that came from another endpoint is not passed on at a remote endpoint's request.
  if (parameters.count("rpc_sender_endpoint_name")) return false;
  const auto target = parameters.find("target_session");
  if (target == parameters.end()) return true;
  switch (target->second.numValue) {
    case -3:
      return false;
    case -2:
      return true;
    case -1:
      return session_active(session);
    default:
      return target->second.numValue == static_cast<std::int64_t>(session);
  }
}

void RpcEndpoint::SendEventToSessions(const ResenderData& resender, const std::string& path, const const_data& data,
                                      routing_parameters& parameters, std::set<std::wstring>& served,
                                      std::vector<std::uint8_t>& serialized, bool direct) {
  to_new_sessions(resender, notification_type::event, path, parameters, served, [&](const full_endpoint_descr& target) {
    SendEvent(target, path, data, parameters, serialized, direct);
    return false;
  });
}

bool RpcEndpoint::SendRequestToResender(const ResenderData& resender, std::set<std::wstring>& served,
                                        const std::string& path, const const_data& input, mutable_data& output,
                                        mutable_data& error, routing_parameters& parameters,
                                        std::vector<std::uint8_t>& serialized, bool direct) {
  return to_new_sessions(resender, notification_type::request, path, parameters, served,
                         [&](const full_endpoint_descr& target) {
                           return SendRequestToEndpoint(target, path, input, output, error, parameters, serialized,
                                                        direct);
                         });
}

void RpcEndpoint::SendDriftonToResender(const ResenderData& resender, std::set<std::wstring>& served,
                                        const std::string& path, const const_data& input, mutable_data& output,
                                        mutable_data& error, routing_parameters& parameters,
                                        std::vector<std::uint8_t>& serialized, bool direct) {
  to_new_sessions(resender, notification_type::drifton, path, parameters, served, [&](const full_endpoint_descr& target) {
    SendDriftonToEndpoint(target, path, input, output, error, parameters, serialized, direct);
    return false;
  });
}

void RpcEndpoint::ResendEvent(const std::string& mask, const std::string& path, const const_data& data,
                              routing_parameters parameters) {
  if (!serializable(data) || !MayBeSentTo(parameters, GetFullDescription())) return;
  std::set<std::wstring> served = ServedByEarlierMasks(notification_type::event, mask, path, parameters);
  std::vector<std::uint8_t> serialized;
  for (const auto& resender : GetResenders(notification_type::event, mask)) {
    SendEventToSessions(*resender, path, data, parameters, served, serialized, false);
  }
}

bool RpcEndpoint::ResendRequest(const std::string& mask, const std::string& path, const const_data& input,
                                mutable_data& output, mutable_data& error, routing_parameters parameters) {
  if (!serializable(input) || !MayBeSentTo(parameters, GetFullDescription())) return false;
  std::set<std::wstring> served = ServedByEarlierMasks(notification_type::request, mask, path, parameters);
  std::vector<std::uint8_t> serialized;
  for (const auto& resender : GetResenders(notification_type::request, mask)) {
    if (SendRequestToResender(*resender, served, path, input, output, error, parameters, serialized, false)) {
      return true;
    }
  }
  return false;
}

void RpcEndpoint::ResendDrifton(const std::string& mask, const std::string& path, const const_data& input,
                                mutable_data& output, mutable_data& error, routing_parameters parameters) {
  if (!serializable(input) || !serializable(output) || !serializable(error) ||
      !MayBeSentTo(parameters, GetFullDescription())) {
    return;
  }
  std::set<std::wstring> served = ServedByEarlierMasks(notification_type::drifton, mask, path, parameters);
  std::vector<std::uint8_t> serialized;
  for (const auto& resender : GetResenders(notification_type::drifton, mask)) {
    SendDriftonToResender(*resender, served, path, input, output, error, parameters, serialized, false);
  }
}

void RpcEndpoint::BroadcastEvent(const std::string& event_name, const const_data& data,
                                 const routing_parameters& parameters) {
  if (!serializable(data)) {
    throw exceptions::error(
        "plx::event_routing::rpc::impl::RpcEndpoint::BroadcastEvent: Cannot send event through RPC endpoint when data "
        "is not serializable.");
  }
  routing_parameters direct = parameters;
  direct.emplace("direct_rpc_call", routing_parameter_value{1, ""});
  std::set<std::wstring> served;
  std::vector<std::uint8_t> serialized;
  for (const auto& resender : GetResendersOfKind(notification_type::event)) {
    SendEventToSessions(*resender, event_name, data, direct, served, serialized, true);
  }
}

void RpcEndpoint::BroadcastEndPointInitializedEvent() {
  log::Debug(site(__LINE__), "plx::event_routing::rpc::impl::RpcEndpoint::BroadcastEndPointInitializedEvent(this=\"{}\")",
             strings::ToUtf8(GetId()));
  const data_ptr data = MakeWideStringData(GetFullDescription().connection_string);
  GetModule().BroadcastAdHocEvent(k_initialized_event, data, {});
  BroadcastEvent(k_initialized_event, data, {});
}

}  // namespace plx::event_routing::rpc::impl
