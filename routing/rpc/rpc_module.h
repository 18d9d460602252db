// The module interface of the event-routing RPC transport, as the engine reaches it: the module owns the
// process's RPC endpoints, initialised once with the primary endpoint and closed at the end; an endpoint sends
// events to other endpoints. The engine never constructs the module: `RpcModuleInterface().Acquire()` hands
// out the process's one instance, created on first use by `CreateRpcModule` (the lifetime singleton of the
// transport's implementation, longevity 201011).
//
// Threading: the module guards its own initialisation and close; every operation may be called from any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "framework/serialization/holders/data_holder.h"
#include "routing/routing_parameters.h"
#include "routing/rpc/endpoint_descr.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc {

class module_already_initialized : public exceptions::logic_error {
 public:
  module_already_initialized() : logic_error(-1, "event_routing_rpc: Module has been already initialized") {}
};

enum class notification_type : std::int32_t { event = 0, request = 1, drifton = 2 };

// Bit 0: the endpoint takes custom data as JSON.
enum class RpcEndpointFlags : std::uint32_t { none = 0, CustomDataAsJson = 1 };

// Asked with the process id of a caller whether it may use the endpoint.
using trust_predicate = std::function<bool(std::uint32_t process_id)>;
// Whether a message forwarded at a remote endpoint's request may go to the session.
using session_filter = std::function<bool(notification_type kind, const routing_parameters& parameters,
                                          std::uint32_t session)>;
// The sessions to which a message of that kind, path and parameters goes for one resend target.
using target_sessions = std::function<std::vector<std::uint32_t>(notification_type kind, const std::string& path,
                                                                 const routing_parameters& parameters)>;

using const_data = std::shared_ptr<const serialization::IDataHolder>;
using mutable_data = std::shared_ptr<serialization::IDataHolder>;

class IRpcEndpoint : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_routing::rpc::IRpcEndpoint";
  static constexpr unsigned interface_version = 13;

  virtual void Stop(threading::duration timeout) = 0;
  virtual endpoint_descr GetEndpointDescr() const = 0;
  virtual std::int32_t GetTrustLevel() const = 0;
  virtual std::int32_t GetAuxiliaryValue() const = 0;
  virtual void AddAcceptedEventMask(const std::string& mask) = 0;
  virtual void AddAcceptedRequestOrDriftonMask(const std::string& mask) = 0;
  virtual void ClearAllowedResendingMasks() = 0;
  virtual void AddAllowedEventResendingMask(const std::string& mask) = 0;
  virtual void AddAllowedRequestOrDriftonResendingMask(const std::string& mask) = 0;
  virtual void ResendTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) = 0;
  virtual void ResendEventsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) = 0;
  virtual void ResendRequestsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) = 0;
  virtual void ResendDriftonsTo(const std::string& mask, const endpoint_descr& target, target_sessions sessions) = 0;
  virtual void ResendRequestsOrDriftonsTo(const std::string& mask, const endpoint_descr& target,
                                          target_sessions sessions) = 0;
  virtual std::int32_t AskToResendToMe(const std::string& full_path, const endpoint_descr& target) = 0;
  virtual void AskToResendEventsToMe(const std::string& mask, const endpoint_descr& target) = 0;
  virtual void AskToResendRequestsOrDriftonsToMe(const std::string& mask, const endpoint_descr& target) = 0;
  virtual void BroadcastEndPointInitializedEvent() = 0;
  // To every event resend target.
  virtual void BroadcastEvent(const std::string& event_name, const const_data& data,
                              const routing_parameters& parameters) = 0;
  // Sends the event to the one endpoint `receiver` (in `session` for a per-session endpoint), adding the
  // routing parameter "direct_rpc_call". Throws when the data is not serialisable; the delivery goes on
  // without the caller (its failures are logged) unless "synchronous" asks it to wait that long.
  virtual void BroadcastEvent(const endpoint_descr& receiver, std::uint32_t session, const std::string& event_name,
                              const std::shared_ptr<serialization::IDataHolder>& data,
                              const routing_parameters& parameters) = 0;
  virtual bool SendRequest(const std::string& path, const const_data& input, mutable_data& output,
                           mutable_data& error, const routing_parameters& parameters) = 0;
  virtual bool SendRequest(const endpoint_descr& receiver, std::uint32_t session, const std::string& path,
                           const const_data& input, mutable_data& output, mutable_data& error,
                           const routing_parameters& parameters) = 0;
  virtual void SendDrifton(const std::string& path, const const_data& input, mutable_data& first,
                           mutable_data& second, const routing_parameters& parameters) = 0;
  virtual void SendDrifton(const endpoint_descr& receiver, std::uint32_t session, const std::string& path,
                           const const_data& input, mutable_data& first, mutable_data& second,
                           const routing_parameters& parameters) = 0;
  // Whether a call context to the endpoint of that connection string exists.
  virtual bool IsConnectedTo(const std::wstring& connection_string) = 0;
  virtual threading::duration GetDefaultCallTimeout() = 0;
  virtual void SetDefaultCallTimeout(threading::duration timeout) = 0;
};

class IModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::event_routing::rpc::IModule";
  static constexpr unsigned interface_version = 10;
  // The module is gone only once its exit action ran.
  [[noreturn]] static void on_missing_instance();

  // Creates the primary endpoint (accepting every message) and registers the RPC interfaces; throws
  // module_already_initialized when called twice ("event_routing_rpc: Module has been already initialized").
  // An empty session filter takes the default one.
  virtual void Initialize(const endpoint_descr& primary, RpcEndpointFlags flags, std::int32_t trust_level,
                          trust_predicate trust, session_filter filter) = 0;
  // Stops and releases the endpoints and interfaces, waiting up to `timeout` for calls in progress.
  virtual void Close(threading::duration timeout) = 0;
  // Empty before Initialize.
  virtual std::shared_ptr<IRpcEndpoint> GetPrimaryEndpoint() = 0;
  // An endpoint beside the primary one; a non-empty filter is that endpoint's, an empty one the module's.
  virtual std::shared_ptr<IRpcEndpoint> CreateEndpoint(const endpoint_descr& description, RpcEndpointFlags flags,
                                                       std::int32_t trust_level, std::int32_t auxiliary,
                                                       trust_predicate trust, session_filter filter) = 0;
  // The endpoint registered for the description's name and object UUID, else for its name and the nil UUID;
  // empty when there is none. Creates nothing.
  virtual std::shared_ptr<IRpcEndpoint> GetEndpoint(const endpoint_descr& description) = 0;
  // To every endpoint published on this machine for ad-hoc events.
  virtual void BroadcastAdHocEvent(const std::string& path, const std::shared_ptr<serialization::IDataHolder>& data,
                                   const routing_parameters& parameters) = 0;
  virtual std::uint32_t GetSessionId() = 0;
  virtual bool IsEndpointRunning(const endpoint_descr& description, std::uint32_t session) = 0;
  virtual std::vector<full_endpoint_descr> EnumerateAdHocEndpoints() = 0;
};

// Defined by the transport's implementation (in tests, by the double in routing/rpc/fake).
std::shared_ptr<IModule> CreateRpcModule();

struct RpcLibraryDescriptor {
  static constexpr const char* name = "routarpc.dll";
};

using RpcModuleInterface = mi::ModuleInterface<IModule, &CreateRpcModule, RpcLibraryDescriptor>;

}  // namespace plx::event_routing::rpc

namespace plx::event_routing {

// An endpoint of the process's transport module with flags 0, trust level -1000 and auxiliary value 0 (the
// cross-product module's public endpoint); the module's errors propagate.
std::shared_ptr<rpc::IRpcEndpoint> CreateRpcEndpoint(const rpc::endpoint_descr& description,
                                                     rpc::trust_predicate trust, rpc::session_filter filter);

}  // namespace plx::event_routing
