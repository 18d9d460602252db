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

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "framework/serialization/data_holder.h"
#include "routing/routing_parameters.h"
#include "routing/rpc/endpoint_descr.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc {

enum class notification_type : std::int32_t { event = 0, request = 1, drifton = 2 };

enum class RpcEndpointFlags : std::uint32_t { none = 0 };

// Asked with the process id of a caller whether it may use the endpoint.
using trust_predicate = std::function<bool(std::uint32_t process_id)>;
using notification_handler = std::function<bool(notification_type, const routing_parameters&)>;

class IRpcEndpoint : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_routing::rpc::IRpcEndpoint";

  // Sends the event to the one endpoint `receiver` (in `session` for a per-session endpoint), adding the
  // routing parameter "direct_rpc_call". Throws when the data is not serialisable or the call fails.
  virtual void BroadcastEvent(const endpoint_descr& receiver, std::uint32_t session, const std::string& event_name,
                              const std::shared_ptr<serialization::IDataHolder>& data,
                              const routing_parameters& parameters) = 0;
};

class IModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::event_routing::rpc::IModule";
  static constexpr unsigned interface_version = 10;
  // The module is gone only once its exit action ran.
  [[noreturn]] static void on_missing_instance();

  // Creates the primary endpoint from `primary` and registers the RPC interfaces; throws when called twice
  // ("event_routing_rpc: Module has been already initialized"). Either callable may be empty.
  virtual void Initialize(const endpoint_descr& primary, RpcEndpointFlags flags, std::uint32_t option,
                          trust_predicate trust, notification_handler notifications) = 0;
  // Stops and releases the endpoints and interfaces, waiting up to `timeout` for calls in progress.
  virtual void Close(threading::duration timeout) = 0;
  // The endpoint registered for the description's name and object UUID, else for its name and the nil UUID;
  // empty when there is none. Creates nothing.
  virtual std::shared_ptr<IRpcEndpoint> GetEndpoint(const endpoint_descr& description) = 0;
};

// Defined by the transport's implementation (in tests, by the double in routing/rpc/fake).
std::shared_ptr<IModule> CreateRpcModule();

struct RpcLibraryDescriptor {
  static constexpr const char* name = "routarpc.dll";
};

using RpcModuleInterface = mi::ModuleInterface<IModule, &CreateRpcModule, RpcLibraryDescriptor>;

}  // namespace plx::event_routing::rpc
