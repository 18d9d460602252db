// The endpoint's directed sends: the slots that address one remote endpoint, the preparation of the routing
// parameters for a peer, and the request and drifton sends to one endpoint with their one retry on a fresh
// context, the JSON form for peers that asked for it, the turning of remote failures into exceptions, and
// the report of each ended call to the monitors of what this process sends.
#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/calls/context_calls.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/wire/call_guards.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0202";
constexpr const char* k_custom_as_json = "custom_as_json";
constexpr const char* k_json_translation_request = "event_routing.request_custom_to_json_translation";

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

// At fatal for a fatal exception, else at error.
void log_failure(int line, const std::exception& e, const std::wstring& text) {
  if (dynamic_cast<const exceptions::fatal*>(&e)) log::Fatal(site(line), e, text.c_str());
  else log::Error(site(line), e, text.c_str());
}

std::wstring wide(const std::string& text) { return strings::FromUtf8(text.data(), text.size()); }

// Data that came back as JSON for data that went as JSON becomes custom data again where it converts.
void from_json_where_it_is(mutable_data& data) {
  if (!data || data->GetData().GetTypeName() != "json") return;
  mutable_data converted;
  if (ConvertDataFromJson(data, converted)) data = std::move(converted);
}

// The input in the form the peer takes, with "custom_as_json" in its own serialized parameters when converted.
struct peer_form {
  const_data data;
  std::vector<std::uint8_t> own_parameters;
  bool converted = false;
  bool failed = false;
};

}  // namespace

std::vector<std::uint8_t> RpcEndpoint::PrepareOutgoingParameters(routing_parameters& parameters) const {
  parameters.erase("rpc_impersonation_token");
  parameters.erase("supress_not_processed_exception");
  // Only where absent: a forwarded message keeps the keys of the first endpoint that sent it over RPC.
  parameters.try_emplace("rpc_sender_endpoint_name", routing_parameter_value{0, name_utf8_});
  parameters.try_emplace("rpc_sender_endpoint_full_name", routing_parameter_value{0, connection_utf8_});
  parameters.try_emplace("rpc_sender_endpoint_session", routing_parameter_value{session_, ""});
  return event_routing::impl::SerializeRoutingParameters(parameters);
}

bool RpcEndpoint::MayBeSentTo(const routing_parameters& parameters, const full_endpoint_descr& target) const {
  if (RoutingParameterGreaterThan(parameters, "required_trust_level", trust_level_)) return false;
  if (IsNotForwarded(parameters)) return false;
  // The sender's own name in whatever form it came: a message never goes back to the endpoint it came from.
  const auto sender = parameters.find("rpc_sender_endpoint_full_name");
  if (sender == parameters.end()) return true;
  const std::string& text = sender->second.textValue;
  const std::wstring to = CanonicalConnectionString(target.connection_string);
  // Mostly this endpoint's own name, added by PrepareOutgoingParameters: its canonical form is kept.
  if (text == connection_utf8_) return canonical_connection_ != to;
  return CanonicalConnectionString(strings::FromUtf8(text.data(), text.size())) != to;
}

bool RpcEndpoint::PrepareFor(monitored_kind kind, const full_endpoint_descr& target,
                             routing_parameters& parameters, std::vector<std::uint8_t>& serialized,
                             bool direct) const {
  // Numbered for the monitors, the parameters of a fan-out are serialized afresh.
  if (GetModule().GetSendMonitors().AddMonitoringIds(kind, parameters) || serialized.empty()) {
    if (!direct) parameters.erase("resend_to_other_connected_endpoints");
    serialized = PrepareOutgoingParameters(parameters);
  }
  return direct || MayBeSentTo(parameters, target);
}

void RpcEndpoint::ThrowSendFailure(const std::wstring& target, const char* kind, const std::string& path,
                                   const std::shared_ptr<serialization::IDataHolder>& error) const {
  using holder = serialization::ConcreteData<remote_exception_data>;
  if (holder* data = error ? serialization::DataAs<holder>(*error) : nullptr) {
    throw remote_exception(kind, GetId(), target, path, data->Value());
  }
  throw exceptions::error(static_cast<int>(0x80004005), ("Sending of " + path + " " + kind + " by RPC failed.").c_str());
}

namespace {

peer_form to_peer_form(bool peer_wants_json, const const_data& input, const routing_parameters& parameters) {
  peer_form form{input, {}, false, false};
  if (!peer_wants_json) return form;
  mutable_data json;
  if (!ConvertDataToJson(input, json)) {
    form.failed = true;
    return form;
  }
  routing_parameters copy = parameters;
  copy[k_custom_as_json] = {1, ""};
  form.data = std::move(json);
  form.own_parameters = event_routing::impl::SerializeRoutingParameters(copy);
  form.converted = true;
  return form;
}

}  // namespace

template <class Call>
bool RpcEndpoint::CallWithRetry(const full_endpoint_descr& target, const std::string& path, const char* kind,
                                const routing_parameters& parameters, bool needs_drifton_context, Call call) {
  // The line of a failure, written only when one is logged.
  const auto failed = [&] {
    return (kind[0] == 'r' ? L"Sending request " : L"Sending drifton ") + wide(path) + L" to " +
           target.object_binding + L" failed.";
  };
  call_bundle bundle{nullptr, tasks_, CallTimeoutOf(parameters, "rpc_call_timeout_ms", GetDefaultCallTimeout()),
                     stopping_};
  for (bool first = true;; first = false) {
    bundle.context = GetOrCreateCallContext(target);
    if (!bundle.context || (needs_drifton_context && !bundle.context->V3())) return false;
    try {
      call(bundle);
      return true;
    } catch (const rpc_call_failed& e) {
      // A broken connection: once more over a context made afresh.
      DropCallContext(target.object_binding);
      if (first) continue;
      log_failure(__LINE__, e, failed());
      return false;
    } catch (const remote_exception_data_exception& e) {
      ThrowSendFailure(target.object_binding, kind, path, e.data());
    } catch (const send_timed_out& e) {
      // A request's caller learns of its time-out; a drifton has no answer to wait for.
      if (!needs_drifton_context) throw;
      log_failure(__LINE__, e, failed());
      return false;
    } catch (const send_refused& e) {
      // The peer's answer itself: a request's caller learns it as an error of its own.
      if (!needs_drifton_context) throw;
      log_failure(__LINE__, e, failed());
      return false;
    } catch (const std::exception& e) {
      log_failure(__LINE__, e, failed());
      return false;
    }
  }
}

bool RpcEndpoint::SendRequestToEndpoint(const full_endpoint_descr& target, const std::string& path,
                                        const const_data& input, mutable_data& output, mutable_data& error,
                                        routing_parameters& parameters, std::vector<std::uint8_t>& serialized,
                                        bool direct) {
  if (!PrepareFor(monitored_kind::request, target, parameters, serialized, direct)) return false;
  const auto send = [&] {
    const peer_form form = to_peer_form(PeerWantsJson(target, input), input, parameters);
    if (form.failed) return false;
    bool handled = false;
    const bool sent = CallWithRetry(target, path, "request", parameters, false, [&](const call_bundle& call) {
      handled = SendRequestThroughContext(path, target.connection_string, form.data, output, error,
                                          form.converted ? form.own_parameters : serialized, call);
    });
    if (sent && handled && form.converted) {
      from_json_where_it_is(output);
      from_json_where_it_is(error);
    }
    return sent && handled;
  };
  const SendMonitors::request_list::snapshot monitors = GetModule().GetSendMonitors().RequestMonitorsFor(parameters);
  if (monitors.empty()) return send();
  const monitor::stopwatch clock;
  bool handled = false;
  try {
    handled = send();
  } catch (...) {
    SendMonitors::ReportRequest(monitors, clock, path, input, output, error, parameters, target.connection_string,
                                false, std::current_exception());
    throw;
  }
  SendMonitors::ReportRequest(monitors, clock, path, input, output, error, parameters, target.connection_string,
                              handled, nullptr);
  return handled;
}

void RpcEndpoint::SendDriftonToEndpoint(const full_endpoint_descr& target, const std::string& path,
                                        const const_data& input, mutable_data& output, mutable_data& error,
                                        routing_parameters& parameters, std::vector<std::uint8_t>& serialized,
                                        bool direct) {
  if (!PrepareFor(monitored_kind::drifton, target, parameters, serialized, direct)) return;
  const auto send = [&] {
    const peer_form form = to_peer_form(PeerWantsJson(target, input), input, parameters);
    if (form.failed) return;
    const bool sent = CallWithRetry(target, path, "drifton", parameters, true, [&](const call_bundle& call) {
      SendDriftonThroughContext(path, target.connection_string, form.data, output, error,
                                form.converted ? form.own_parameters : serialized, call);
    });
    if (sent && form.converted) {
      from_json_where_it_is(output);
      from_json_where_it_is(error);
    }
  };
  const SendMonitors::drifton_list::snapshot monitors = GetModule().GetSendMonitors().DriftonMonitorsFor(parameters);
  if (monitors.empty()) return send();
  const monitor::stopwatch clock;
  try {
    send();
  } catch (...) {
    SendMonitors::ReportDrifton(monitors, clock, path, input, output, error, parameters, target.connection_string,
                                std::current_exception());
    throw;
  }
  SendMonitors::ReportDrifton(monitors, clock, path, input, output, error, parameters, target.connection_string,
                              nullptr);
}

void RpcEndpoint::RequireDataAsJson(const std::shared_ptr<SecureContextWrapper>& context,
                                    const std::wstring& connection_string) {
  try {
    routing_parameters parameters;
    mutable_data output;
    mutable_data error;
    SendRequestThroughContext(k_json_translation_request, connection_string, nullptr, output, error,
                              PrepareOutgoingParameters(parameters),
                              {context, tasks_, threading::timeout_from_minutes(1), stopping_});
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e,
               "plx::event_routing::rpc::impl::RpcEndpoint::RequireDataAsJson: Failed to request 'custom-to-JSON' "
               "conversions");
  }
}

routing_parameters RpcEndpoint::DirectEntry(const char* slot, const char* kind, const std::string& path,
                                            const const_data& data, const routing_parameters& parameters) const {
  log::Debug(site(__LINE__), "plx::event_routing::rpc::impl::RpcEndpoint::{}(this=\"{}\",\"{}\")", slot,
             GetIdUtf8(), path);
  if (data && !data->GetData().IsSerializable()) {
    throw exceptions::error(exceptions::error_formatted, -1,
                            "plx::event_routing::rpc::impl::RpcEndpoint::{}: Cannot send {} through RPC endpoint "
                            "when data is not serializable.",
                            slot, kind);
  }
  routing_parameters copy = parameters;
  copy["direct_rpc_call"] = {1, ""};
  return copy;
}

void RpcEndpoint::BroadcastEvent(const endpoint_descr& receiver, std::uint32_t session, const std::string& path,
                                 const std::shared_ptr<serialization::IDataHolder>& data,
                                 const routing_parameters& parameters) {
  routing_parameters copy = DirectEntry("BroadcastEvent", "event", path, data, parameters);
  std::vector<std::uint8_t> serialized;
  SendEvent(full_endpoint_descr(receiver, session), path, data, copy, serialized, true);
}

bool RpcEndpoint::SendRequest(const endpoint_descr& receiver, std::uint32_t session, const std::string& path,
                              const const_data& input, mutable_data& output, mutable_data& error,
                              const routing_parameters& parameters) {
  routing_parameters copy = DirectEntry("SendRequest", "request", path, input, parameters);
  std::vector<std::uint8_t> serialized;
  return SendRequestToEndpoint(full_endpoint_descr(receiver, session), path, input, output, error, copy,
                               serialized, true);
}

void RpcEndpoint::SendDrifton(const endpoint_descr& receiver, std::uint32_t session, const std::string& path,
                              const const_data& input, mutable_data& first, mutable_data& second,
                              const routing_parameters& parameters) {
  routing_parameters copy = DirectEntry("SendDrifton", "drifton", path, input, parameters);
  std::vector<std::uint8_t> serialized;
  SendDriftonToEndpoint(full_endpoint_descr(receiver, session), path, input, first, second, copy, serialized, true);
}

}  // namespace plx::event_routing::rpc::impl
