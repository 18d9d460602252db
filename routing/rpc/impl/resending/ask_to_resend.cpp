// Asking another endpoint to resend to this one (and asking again when it announces a new start), and
// the asked side that registers the asker as a resend target, with the result events of each ask.
#include <algorithm>
#include <mutex>

#include "base/log/front_end.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "routing/cross_product/full_paths.h"
#include "routing/rpc/data/ask_to_resend_result.h"
#include "routing/rpc/impl/resending/resend_kinds.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/impl/server/server_routines.h"
#include "routing/rpc/wire/call_guards.h"

namespace plx::event_routing::rpc::impl {

namespace {

// Arranges for a peer to forward its messages to this endpoint, from both sides of the exchange.
// The asking side records each path under the peer's connection string, calls the peer and
// publishes the outcome as a local event; the record lets RepeatAskForResending ask again later.
// The asked side splits the path into message kinds, checks each against what may be resent, and
// registers the asker as a resend target. The records are guarded by asked_lock_, which is not
// held during remote calls.
constexpr const char* k_source = "7E0F0105";
constexpr const char* k_succeeded_event = "event_routing.rpc.ask_to_resend_to_me.succeeded";
constexpr const char* k_failed_event = "event_routing.rpc.ask_to_resend_to_me.failed";
// A positive code, so callers have to compare a status with zero; a test for negative values would
// miss it.
constexpr std::int32_t k_status_server_unavailable = 1722;

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

// Published with "target_session" -3: the result never leaves this process.
void publish_result(const char* path, const std::wstring& own, const std::wstring& peer, const std::string& full_path,
                    std::int32_t status) {
  static std::once_flag registered;
  // The type has to be registered before CreateData below can make a holder for it. call_once does
  // this on the first result, and should the registration throw, the next result tries again.
  std::call_once(registered, [] { event::RegisterAskToResendResult(serialization::ModuleTypeRegistrations()); });
  const routing_parameters parameters = {{"target_session", {-3, ""}}};
  using result_holder = serialization::ConcreteData<event::ask_to_resend_to_me_result>;
  const char* type = event::ask_to_resend_to_me_result::data_type_name;
  const data_ptr holder = serialization::BinSerialization()->CreateData(type);
  auto* data = holder ? serialization::DataAs<result_holder>(*holder) : nullptr;
  // Covers both a holder that was not created and one of another type.
  if (!data) throw data_type_not_registered("Event", path, parameters, type);
  // The cast keeps the bits of a negative status: -2147467259 is published as 0x80004005.
  data->SetValue({own, peer, full_path, static_cast<std::uint32_t>(status)});
  Broadcast(path, holder, parameters);
}

}  // namespace

// Passes the path on as given, so the caller states the message kinds in it; the two methods below
// add the kind themselves.
std::int32_t RpcEndpoint::AskToResendToMe(const std::string& full_path, const endpoint_descr& target) {
  return AskToResendEventsToMeImpl(full_path, target);
}

// The status is dropped. A result event reports the outcome if the peer had a context; a peer that
// is not running produces no event.
void RpcEndpoint::AskToResendEventsToMe(const std::string& mask, const endpoint_descr& target) {
  AskToResendEventsToMeImpl(AddEndpointParameter(mask, "event", ""), target);
}

// These are two independent asks, so one may be granted while the other is refused, and each
// publishes its own result.
void RpcEndpoint::AskToResendRequestsOrDriftonsToMe(const std::string& mask, const endpoint_descr& target) {
  AskToResendEventsToMeImpl(AddEndpointParameter(mask, "request", ""), target);
  AskToResendEventsToMeImpl(AddEndpointParameter(mask, "drifton", ""), target);
}

// Serves all message kinds, not just events: the kind is part of full_path. The ask is recorded
// before the peer is contacted, so that it survives a peer that is not running yet.
std::int32_t RpcEndpoint::AskToResendEventsToMeImpl(const std::string& full_path, const endpoint_descr& target) {
  // Session 0 gives the key its uniform form. RepeatAskForResending builds the description in the
  // same way, so its lookup finds the entry.
  const full_endpoint_descr peer(target, 0);
  log::Debug(site(__LINE__),
             "plx::event_routing::rpc::impl::RpcEndpoint::AskToResendEventsToMeImpl(this=\"{}\",\"{}\",\"{}\")",
             GetIdUtf8(), full_path, strings::ToUtf8(peer.connection_string));
  {
    // The braces end the lock before the remote call, which may take long.
    const std::lock_guard<threading::critical_section> guard(asked_lock_);
    std::vector<std::string>& asked = asked_[peer.connection_string];
    // A path is stored once per peer; a duplicate would be asked for twice on every repeat.
    if (std::find(asked.begin(), asked.end(), full_path) == asked.end()) asked.push_back(full_path);
  }
  const std::shared_ptr<SecureContextWrapper> context = GetOrCreateCallContext(peer);
  if (!context) {
    // Asked again when the peer announces its start.
    log::Debug(site(__LINE__), "Endpoint '{}' is not running", strings::ToUtf8(peer.connection_string));
    return k_status_fail;
  }
  return AskForResending(context, peer.connection_string, full_path);
}

// Every way out that returns a status first publishes a result event. The return value is 0 or the
// error that the event carries.
std::int32_t RpcEndpoint::AskForResending(const std::shared_ptr<SecureContextWrapper>& context,
                                          const std::wstring& peer, const std::string& full_path) {
  const std::wstring& own = GetFullDescription().connection_string;
  if (!context || !context->V1()) {
    publish_result(k_failed_event, own, peer, full_path, k_status_server_unavailable);
    return k_status_server_unavailable;
  }
  const std::int32_t status =
      wire::GuardedAskForResending(context->V1(), full_path, own, static_cast<std::int32_t>(GetSession()));
  if (status != 0) {
    log::Error(site(__LINE__),
               "plx::event_routing::rpc::impl::RpcEndpoint::AskForResending: Asking of '{}' for resending of '{}' "
               "events/requests/driftons failed with error {}, 0x{:x}",
               strings::ToUtf8(peer), full_path, status, static_cast<std::uint32_t>(status));
    publish_result(k_failed_event, own, peer, full_path, status);
    return status;
  }
  // Sent only once the peer has agreed, and before success is announced. RequireDataAsJson ignores
  // its own failures, so the ask still counts as successful.
  if ((GetFlags() & static_cast<std::uint32_t>(RpcEndpointFlags::CustomDataAsJson)) != 0) {
    RequireDataAsJson(context, peer);
  }
  publish_result(k_succeeded_event, own, peer, full_path, 0);
  return 0;
}

// Returns a copy, so that the caller can go through the paths and make remote calls without
// holding the lock, while other threads add new ones. An unknown peer gives an empty list.
std::vector<std::string> RpcEndpoint::AskedOf(const std::wstring& peer) {
  const std::lock_guard<threading::critical_section> guard(asked_lock_);
  const auto found = asked_.find(peer);
  return found == asked_.end() ? std::vector<std::string>{} : found->second;
}

void RpcEndpoint::RepeatAskForResending(const std::wstring& peer) {
  const full_endpoint_descr described(endpoint_descr::FromConnectionString(peer), 0);
  const std::vector<std::string> asked = AskedOf(described.connection_string);
  if (asked.empty()) return;
  const std::shared_ptr<SecureContextWrapper> context = GetOrCreateCallContext(described);
  // The recorded asks stay in place, so a later announcement can try again.
  if (!context) return;
  // One context serves all paths, and a failing status for one path does not keep the rest from
  // being asked.
  for (const std::string& full_path : asked) AskForResending(context, described.connection_string, full_path);
}

// The asked side of AskForResending. It catches std::exception and returns a status, so the asker
// learns of a failure through the call's result.
std::int32_t RpcEndpoint::AskForResendingServerImpl(const std::shared_ptr<ConnectionContextData>& connection,
                                                    const std::string& full_path,
                                                    const std::wstring& connection_string, std::int32_t kind,
                                                    std::int32_t session) {
  try {
    log::Debug(site(__LINE__),
               "plx::event_routing::rpc::impl::RpcEndpoint::AskForResendingServerImpl(this=\"{}\",{},{},\"{}\",{},{})",
               GetIdUtf8(), full_path, connection ? connection->process_id : 0,
               strings::ToUtf8(connection_string), kind, session);
    // A binding is read as one, so that an asker with an object UUID is reached by what it asked for.
    endpoint_descr requester = endpoint_descr::FromConnectionString(connection_string);
    if (!connection_string.starts_with(L"binding_str=")) requester.kind = kind;
    const auto requester_session = static_cast<std::uint32_t>(session);
    const std::wstring target_name = requester.GetConnectionString(requester_session);
    std::string path;
    const std::vector<notification_type> kinds = ParseResendMask(full_path, path);
    // All kinds are checked before the first one is registered. A path naming an allowed and a
    // refused kind is refused as a whole and leaves no partial registration.
    for (const notification_type asked : kinds) {
      const bool allowed = asked == notification_type::event ? IsEventResendingAllowed(path)
                                                              : IsRequestOrDriftonResendingAllowed(path);
      if (!allowed) {
        log::Debug(site(__LINE__), "- rejected (event mask).");
        return k_status_access_denied;
      }
    }
    // The filter is copied under the lock and the copy is captured below. Replacing filter_ later
    // thus affects new registrations only, and messages are filtered without taking the lock.
    session_filter filter;
    {
      const std::lock_guard<threading::critical_section> guard(lock_);
      filter = filter_;
    }
    // Yields the asker's session or nothing. For an asker in session 2 and DefaultSessionFilter, a
    // message with target_session 2 gives {2}, and one with target_session 3 gives an empty list,
    // so it is not sent.
    target_sessions sessions = [filter, requester_session](notification_type message_kind, const std::string&,
                                                          const routing_parameters& parameters) {
      return filter(message_kind, parameters, requester_session) ? std::vector<std::uint32_t>{requester_session}
                                                                : std::vector<std::uint32_t>{};
    };
    for (const notification_type asked : kinds) AddResender(asked, path, connection, requester, sessions, target_name);
    return 0;
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), e, "plx::event_routing::rpc::impl::RpcEndpoint::AskForResendingServerImpl failed.");
    return k_status_fail;
  }
}

}  // namespace plx::event_routing::rpc::impl
