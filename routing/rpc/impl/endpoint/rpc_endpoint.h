// One endpoint of the transport: its names for its session, its trust level, flags and trust predicate, the
// registration flag of its interfaces, and both halves of the secure-context handshake: as a client it opens
// contexts to other endpoints (and caches one wrapper per remote endpoint), as a server it issues contexts
// after judging the caller's process, and it records the confirmations of its own outstanding requests. It
// sends events, requests and driftons to one remote endpoint at a time over those contexts (endpoint_sends,
// event_delivery) and delivers what arrives to this process's bus (receive, delivery).
//
// Threading: every member may be called from any thread; the handshake runs on the caller's thread and on
// RPC server threads at once (a call-back reaches this endpoint while its own thread waits in a request), so
// no lock is held across a call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <initializer_list>
#include <utility>
#include <vector>

#include "framework/mi/implementations.h"
#include "framework/registrations/keep_registered.h"
#include "routing/routing_parameters.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/queued_event.h"
#include "routing/rpc/rpc_module.h"
#include "routing/rpc/wire/interfaces.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/critical_section.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::event_routing::rpc::impl {

class ServerSecureContextManager;
class SecureContextWrapper;
struct call_bundle;
struct ConnectionContextData;

// A path mask: "a.b*" and "a.b.*" match the paths below "a.b."; "*" matches every path; any other text
// matches itself only.
class PathMask {
 public:
  explicit PathMask(const std::string& text);
  bool Matches(const std::string& path) const;

 private:
  std::string text_;
  bool prefix_ = false;
};

class RpcEndpoint final : public mi::Exportable<IRpcEndpoint>, public std::enable_shared_from_this<RpcEndpoint> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override {
    return "plx::event_routing::rpc::impl::RpcEndpoint";
  }

  // Listens on the endpoint name: a name this process already serves is taken at once; one that another
  // live process serves is retried 10 times, 500 ms apart, then refused with error 1740. Throws
  // exceptions::error; the waits are cancellable (canceled_exception when the calling task is cancelled).
  static void StartServer(const std::wstring& endpoint_name);

  RpcEndpoint(const endpoint_descr& description, std::uint32_t session, std::int32_t trust_level,
              process_predicate trust);
  ~RpcEndpoint();
  RpcEndpoint(const RpcEndpoint&) = delete;
  RpcEndpoint& operator=(const RpcEndpoint&) = delete;

  // Publishes the endpoint for ad-hoc events and watches the ends of its connections to other endpoints.
  void Start();
  // Withdraws what Start did, waits up to `timeout` for the endpoint's tasks, then cancels them and waits
  // for their end; also when the endpoint goes (with no time-out).
  void Stop(threading::duration timeout) override;
  // The container of the endpoint's asynchronous work.
  const std::shared_ptr<tasklib::task_container>& GetTasks() const noexcept { return tasks_; }

  const endpoint_descr& GetDescription() const noexcept { return description_; }
  const full_endpoint_descr& GetFullDescription() const noexcept { return full_; }
  const std::wstring& GetName() const noexcept { return full_.endpoint_name; }
  // The endpoint's id: its string binding with object UUID.
  const std::wstring& GetId() const noexcept { return full_.object_binding; }
  // The name and the id as UTF-8, the form every received message's parameters and log line carry.
  const std::string& GetNameUtf8() const noexcept { return name_utf8_; }
  const std::string& GetIdUtf8() const noexcept { return id_utf8_; }
  std::uint32_t GetSession() const noexcept { return session_; }
  std::int32_t GetTrustLevel() const noexcept override { return trust_level_; }
  endpoint_descr GetEndpointDescr() const override { return description_; }
  void SetAuxiliaryValue(std::int32_t value) noexcept { auxiliary_ = value; }
  std::int32_t GetAuxiliaryValue() const noexcept override { return auxiliary_; }
  // Bit 0: the endpoint takes custom data as JSON.
  void SetFlags(std::uint32_t flags) noexcept { flags_ = flags; }
  std::uint32_t GetFlags() const noexcept { return flags_; }
  void SetSessionFilter(session_filter filter);

  // The flag shared with the endpoints of the same object UUID; true while their interfaces are registered.
  void SetRegistrationFlag(std::shared_ptr<bool> flag);
  std::shared_ptr<bool> GetRegistrationFlag() const;

  // False when there is no predicate or it throws: a peer that cannot be judged is not trusted.
  bool IsProcessTrusted(std::uint32_t process_id) const noexcept;

  // A random non-zero cookie, outstanding until taken.
  std::int32_t IssueCookie();
  // Records the confirming process of an outstanding, not yet confirmed cookie; any other cookie is ignored.
  void ConfirmSecureContextImpl(std::int32_t cookie, std::uint32_t process_id);
  // Ends the cookie's request: its confirming process, 0 when none.
  std::uint32_t TakeConfirmedPid(std::int32_t cookie);
  // Cookies issued and not yet taken (the handshakes in flight).
  std::size_t OutstandingCookies();

  // Client half: a context on the interface of the server endpoint, or null.
  wire::SecureContextHandle CreateCallContext1(const full_endpoint_descr& server);
  wire::SecureContextHandle CreateCallContext3(const full_endpoint_descr& server);
  wire::SecureContextHandle CreateCallContext5(const full_endpoint_descr& server);
  // Server half: the handle value for the calling client endpoint, or null.
  void* CreateSecureContextCommonImpl(std::uint32_t process_id, const wchar_t* connection_string,
                                      std::int32_t cookie);

  std::shared_ptr<ServerSecureContextManager> GetServerSecureContextManager();
  // The cached contexts to the remote endpoint, opened (V1, V5, V3) when there are none; empty when V1
  // cannot be opened.
  std::shared_ptr<SecureContextWrapper> GetOrCreateCallContext(const full_endpoint_descr& remote);
  // Drops the cached contexts to the remote endpoint (their handles close once no send holds them).
  void DropCallContext(const std::wstring& remote_id);
  bool HasCallContext(const std::wstring& remote_id);
  bool IsConnectedTo(const std::wstring& connection_string) override;

  void AddAcceptedEventMask(const std::string& mask) override;
  void AddAcceptedRequestOrDriftonMask(const std::string& mask) override;
  threading::duration GetDefaultCallTimeout() override;
  void SetDefaultCallTimeout(threading::duration timeout) override;

  // Resending: the allowed-resending masks, the resend targets registered here and the asks to others.
  void ClearAllowedResendingMasks() override;
  void AddAllowedEventResendingMask(const std::string& mask) override;
  void AddAllowedRequestOrDriftonResendingMask(const std::string& mask) override;
  void ResendTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) override;
  void ResendEventsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) override;
  void ResendRequestsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) override;
  void ResendDriftonsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) override;
  void ResendRequestsOrDriftonsTo(const std::string& mask, const endpoint_descr& target,
                                  target_sessions sessions) override;
  std::int32_t AskToResendToMe(const std::string& full_path, const endpoint_descr& target) override;
  void AskToResendEventsToMe(const std::string& mask, const endpoint_descr& target) override;
  void AskToResendRequestsOrDriftonsToMe(const std::string& mask, const endpoint_descr& target) override;
  void BroadcastEndPointInitializedEvent() override;
  void BroadcastEvent(const std::string& event_name, const const_data& data,
                      const routing_parameters& parameters) override;
  void BroadcastEvent(const endpoint_descr& receiver, std::uint32_t session, const std::string& event_name,
                      const std::shared_ptr<serialization::IDataHolder>& data,
                      const routing_parameters& parameters) override;
  bool SendRequest(const std::string& path, const const_data& input, mutable_data& output, mutable_data& error,
                   const routing_parameters& parameters) override;
  bool SendRequest(const endpoint_descr& receiver, std::uint32_t session, const std::string& path,
                   const const_data& input, mutable_data& output, mutable_data& error,
                   const routing_parameters& parameters) override;
  void SendDrifton(const std::string& path, const const_data& input, mutable_data& first, mutable_data& second,
                   const routing_parameters& parameters) override;
  void SendDrifton(const endpoint_descr& receiver, std::uint32_t session, const std::string& path,
                   const const_data& input, mutable_data& first, mutable_data& second,
                   const routing_parameters& parameters) override;
  // Whether the peer of the target asked this endpoint for custom data as JSON and the data is custom data.
  bool PeerWantsJson(const full_endpoint_descr& target, const const_data& data) const;
  bool IsEventAccepted(const std::string& path) const;
  bool IsRequestOrDriftonAccepted(const std::string& path) const;

  // The receive entries of the server routines: E_ACCESSDENIED for a path the masks refuse (outputs empty);
  // otherwise the message goes to this process's bus with the sender's and the receiver's parameters. Data
  // marked "custom_as_json" is converted back from JSON unless the endpoint takes custom data as JSON (an
  // event that does not convert is dropped, a request goes as it arrived, a drifton is not delivered); the
  // request "event_routing.request_custom_to_json_translation" records its sender as a JSON peer instead.
  std::int32_t ReceiveEvent(const wire::event_arguments& arguments);
  std::int32_t ReceiveRequest(const wire::request_arguments& arguments);
  std::int32_t ReceiveDrifton(const wire::drifton_arguments& arguments);
  std::int32_t AskForResendingServerImpl(const std::shared_ptr<ConnectionContextData>& connection,
                                         const std::string& mask, const std::wstring& connection_string,
                                         std::int32_t kind, std::int32_t session);

  // --- Resending (resend registry, asks to resend, forwarding) ---
  // One resend target of a mask and kind; `connection` is the context of a remote asker (null when the
  // target was registered locally), `target_name` its connection string in its session (empty locally).
  // The full descriptions of one resend target by session, each made once: every message to it needs one.
  // A copy starts empty.
  class TargetDescriptions {
   public:
    TargetDescriptions() = default;
    TargetDescriptions(const TargetDescriptions&) {}
    TargetDescriptions& operator=(const TargetDescriptions&) { return *this; }
    std::shared_ptr<const full_endpoint_descr> Of(const endpoint_descr& target, std::uint32_t session) const;

   private:
    static constexpr std::size_t k_kept = 64;  // sessions; a target of more is described afresh past them
    mutable std::mutex lock_;
    mutable std::vector<std::pair<std::uint32_t, std::shared_ptr<const full_endpoint_descr>>> made_;
  };
  struct ResenderData {
    endpoint_descr target;
    target_sessions sessions;
    std::shared_ptr<ConnectionContextData> connection;
    std::wstring target_name;
    TargetDescriptions described;  // of `target`
  };
  using resender_list = std::vector<std::shared_ptr<ResenderData>>;
  // The targets of one kind and mask and the bus registration that forwards to them.
  struct ResenderEntry {
    std::shared_ptr<tasklib::keep_registered> handler;
    resender_list resenders;
  };
  // A remote target already registered under the same name for the kind and mask is not added again.
  void AddResender(notification_type kind, const std::string& mask, std::shared_ptr<ConnectionContextData> connection,
                   const endpoint_descr& target, target_sessions sessions, const std::wstring& target_name);
  resender_list GetResenders(notification_type kind, const std::string& mask) const;
  // Every target of the kind once, whatever the number of its masks.
  resender_list GetResendersOfKind(notification_type kind) const;
  // The object bindings that the targets of the kind's other masks matching the path take this message to
  // (the earlier masks in order): a target matched by several masks gets one copy.
  std::set<std::wstring> ServedByEarlierMasks(notification_type kind, const std::string& mask, const std::string& path,
                                              const routing_parameters& parameters) const;
  void UnregisterResendToByConnectionContext(const ConnectionContextData* connection);
  // The entries left without targets, taken out; the caller releases them outside the lock (their handlers end).
  std::vector<ResenderEntry> RemoveEmptyResenders();
  // With no allowed-resending mask ever set, the accepted masks decide.
  bool IsEventResendingAllowed(const std::string& path) const;
  bool IsRequestOrDriftonResendingAllowed(const std::string& path) const;
  static bool DefaultSessionFilter(notification_type kind, const routing_parameters& parameters,
                                   std::uint32_t session);
  std::int32_t AskToResendEventsToMeImpl(const std::string& full_path, const endpoint_descr& target);
  std::int32_t AskForResending(const std::shared_ptr<SecureContextWrapper>& context, const std::wstring& peer,
                               const std::string& full_path);
  // Asks the peer again for everything asked of it before.
  void RepeatAskForResending(const std::wstring& peer);
  // The full paths asked of the peer, in the order first asked.
  std::vector<std::string> AskedOf(const std::wstring& peer);
  void ResendEvent(const std::string& mask, const std::string& path, const const_data& data,
                   routing_parameters parameters);
  bool ResendRequest(const std::string& mask, const std::string& path, const const_data& input, mutable_data& output,
                     mutable_data& error, routing_parameters parameters);
  void ResendDrifton(const std::string& mask, const std::string& path, const const_data& input, mutable_data& output,
                     mutable_data& error, routing_parameters parameters);
  // One message on its way to several targets: the parameters it came with (which the targets' session
  // callables see), the copy that the sends prepare once for all, the object bindings already served and
  // the serialized form.
  struct FanOut {
    FanOut(const routing_parameters& parameters, bool direct_send)
        : message(parameters), outgoing(parameters), direct(direct_send) {}
    const routing_parameters message;
    routing_parameters outgoing;
    std::set<std::wstring> served;
    std::vector<std::uint8_t> serialized;
    const bool direct;
  };
  // Each session of the target at most once per object binding in `fan.served`.
  void SendEventToSessions(const ResenderData& resender, const std::string& path, const const_data& data,
                           FanOut& fan);
  bool SendRequestToResender(const ResenderData& resender, const std::string& path, const const_data& input,
                             mutable_data& output, mutable_data& error, FanOut& fan);
  void SendDriftonToResender(const ResenderData& resender, const std::string& path, const const_data& input,
                             mutable_data& output, mutable_data& error, FanOut& fan);
  // The entry of a send slot: its debug line, the refusal of data that cannot travel, and the caller's
  // parameters with "direct_rpc_call".
  routing_parameters DirectEntry(const char* slot, const char* kind, const std::string& path, const const_data& data,
                                 const routing_parameters& parameters) const;
  // --- end of resending ---
  // The sends to one remote endpoint under the direct slots and the forwarding. `parameters` is the
  // sender's own copy and `serialized` the fan-out's shared form of it (prepared here when empty). A
  // message that is not direct goes only where `MayBeSentTo` lets it.
  //
  // The event is queued and never throws (failures are logged); its outcome is the call's status (0 also
  // when the target does not run), 1223 when the send was cancelled, 1726 when it failed after its retry
  // with a fresh context; null when it was not queued. With "synchronous" the sender waits that long.
  std::shared_ptr<SendOutcome> SendEvent(const full_endpoint_descr& target, const std::string& path,
                                         const const_data& data, routing_parameters& parameters,
                                         std::vector<std::uint8_t>& serialized, bool direct);
  // True when the peer handled the request; throws remote_exception (or exceptions::error E_FAIL) for the
  // peer handler's failure and send_timed_out; other failures are logged and answer false.
  bool SendRequestToEndpoint(const full_endpoint_descr& target, const std::string& path, const const_data& input,
                             mutable_data& output, mutable_data& error, routing_parameters& parameters,
                             std::vector<std::uint8_t>& serialized, bool direct);
  // Throws remote_exception (or exceptions::error E_FAIL) for the peer handler's failure; the rest is logged.
  void SendDriftonToEndpoint(const full_endpoint_descr& target, const std::string& path, const const_data& input,
                             mutable_data& output, mutable_data& error, routing_parameters& parameters,
                             std::vector<std::uint8_t>& serialized, bool direct);
  // The forwarding filter: false for "required_trust_level" above this endpoint's, "target_session" -3, or a
  // message that came from the target itself.
  bool MayBeSentTo(const routing_parameters& parameters, const full_endpoint_descr& target) const;
  // Without "rpc_impersonation_token" and "supress_not_processed_exception", with this endpoint's three
  // sender keys where they are absent, serialized.
  std::vector<std::uint8_t> PrepareOutgoingParameters(routing_parameters& parameters) const;

 private:
  // The parameters of a send of that kind to one target, numbered for the kind's monitors: false when the
  // target is not to get it.
  bool PrepareFor(monitored_kind kind, const full_endpoint_descr& target, routing_parameters& parameters,
                  std::vector<std::uint8_t>& serialized, bool direct) const;
  QueuedEvent MakeQueuedEvent(const full_endpoint_descr& target, const std::string& path, const const_data& data,
                              const routing_parameters& parameters, const std::vector<std::uint8_t>& serialized,
                              threading::duration timeout) const;
  void SendQueuedEvent(QueuedEvent record, bool may_retry);
  // The event's call: its immediate status and the task that ends with the remote status.
  std::pair<unsigned long, tasklib::task<unsigned long>> CallSendEvent(const QueuedEvent& record,
                                                                       std::shared_ptr<SecureContextWrapper> context);
  // Completes the record from the ended call; true when the call is to be retried.
  bool HandleSendResult(QueuedEvent& record, const tasklib::task<unsigned long>& call, bool may_retry);
  // Tells the monitors of what this process sends of an event whose call has ended.
  void ReportEventSent(const QueuedEvent& record) const;
  // One request or drifton call (`call` with the context bundle), retried once over a fresh context after
  // a broken connection; false when nothing could be sent or the failure was logged.
  template <class Call>
  bool CallWithRetry(const full_endpoint_descr& target, const std::string& path, const char* kind,
                     const routing_parameters& parameters, bool needs_drifton_context, Call call);
  [[noreturn]] void ThrowSendFailure(const std::wstring& target, const char* kind, const std::string& path,
                                     const std::shared_ptr<serialization::IDataHolder>& error) const;
  // Asks the peer for custom data as JSON; failures are logged only.
  void RequireDataAsJson(const std::shared_ptr<SecureContextWrapper>& context, const std::wstring& connection_string);

  wire::SecureContextHandle CreateCallContext(const RPC_CLIENT_INTERFACE& interface_spec, const char* name,
                                              const full_endpoint_descr& server, bool connect_back);
  // Removes "custom_as_json" and answers true when this endpoint converts such data back.
  bool TakesCustomDataBack(routing_parameters& parameters) const;
  // The sender's "rpc_sender_endpoint_full_name", when there is one, joins the JSON peers.
  void AddJsonPeer(const routing_parameters& parameters);

  endpoint_descr description_;
  std::uint32_t session_;
  full_endpoint_descr full_;
  // The name and connection string in the form every outgoing message carries them.
  std::string name_utf8_;
  std::string connection_utf8_;
  std::string id_utf8_;
  // The connection string in the form the forwarding filter compares names in.
  std::wstring canonical_connection_;
  std::int32_t trust_level_;
  process_predicate trust_;
  std::uint32_t flags_ = 0;
  std::int32_t auxiliary_ = 0;
  threading::duration default_call_timeout_ = threading::infinite;
  session_filter filter_;

  mutable threading::critical_section lock_;
  std::shared_ptr<bool> registration_flag_;
  std::map<std::int32_t, std::uint32_t> cookies_;  // outstanding cookie -> confirming process (0: none yet)
  std::shared_ptr<ServerSecureContextManager> manager_;
  std::map<std::wstring, std::shared_ptr<SecureContextWrapper>> call_contexts_;
  std::shared_ptr<tasklib::keep_registered> disconnected_handler_;
  bool published_ = false;
  // The masks are read on every received message and changed rarely.
  mutable threading::recursive_shared_mutex mask_lock_;
  std::vector<PathMask> event_masks_;
  std::vector<PathMask> request_masks_;
  mutable std::shared_mutex json_peers_lock_;
  std::set<std::wstring> json_peers_;  // connection strings of the peers that take custom data as JSON
  // --- Resending state ---
  cookie_ptr RegisterHandler(notification_type kind, const std::string& mask);
  void AddResendTargets(std::initializer_list<notification_type> kinds, const char* slot, const std::string& mask,
                        const endpoint_descr& target, const target_sessions& sessions);
  void AddAllowedResendingMask(std::vector<PathMask>& masks, const char* slot, const std::string& mask);
  bool resending_masks_in_force_ = false;  // under mask_lock_
  std::vector<PathMask> allowed_event_resending_;
  std::vector<PathMask> allowed_request_resending_;
  mutable threading::recursive_shared_mutex resender_lock_;
  std::map<notification_type, std::map<std::string, ResenderEntry>> resenders_;
  threading::critical_section asked_lock_;
  std::map<std::wstring, std::vector<std::string>> asked_;  // peer connection string -> full paths asked
  std::shared_ptr<tasklib::task_queue_ifc> event_queue_;    // forwarded events leave one at a time, in order
  std::shared_ptr<tasklib::keep_registered> initialized_handler_;
  // --- end of resending state ---
  // The endpoint's asynchronous work; Stop waits for it up to its time-out, then cancels it.
  std::shared_ptr<tasklib::task_container> tasks_;
  // Set by Stop once its wait ran out: the requests and driftons still waiting for their calls end.
  void* stopping_ = nullptr;
};

}  // namespace plx::event_routing::rpc::impl
