// The process-wide state of the transport that the server routines reach: the module running flag, the map
// of live connection contexts by handle value, the endpoints by their id (string binding with and without
// object UUID), the endpoint names this process already serves, and the interface registrations shared by
// the endpoints of one object UUID.
//
// Threading: every member may be called from any thread. The running flag is read without a lock and
// cleared with an atomic exchange; the maps are under the module's critical section (the context map is
// changed while a manager's lock is held, so nothing here calls out under the lock).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/registrations/registrations.h"
#include "routing/interfaces.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/impl/monitoring/send_monitoring.h"
#include "routing/rpc/rpc_module.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/critical_section.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc::impl {

class RpcEndpoint;
struct ConnectionContextData;
class MessageMonitor;
class RequestRedirectionData;

using process_predicate = trust_predicate;
using rpc::session_filter;

}  // namespace plx::event_routing::rpc::impl

namespace plx::event_routing::rpc::impl {

// True from load until the module is closed; nothing sets it again.
bool ModuleRunning() noexcept;
// Returns the value it had.
bool ClearModuleRunning() noexcept;

class Module {
 public:
  Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Creates the primary endpoint, which accepts every message; module_already_initialized the second time
  // (also after Close).
  std::shared_ptr<RpcEndpoint> Initialize(const endpoint_descr& description, std::uint32_t flags,
                                          std::int32_t trust_level, process_predicate trust, session_filter filter);
  // An endpoint beside the primary one; an empty filter takes the module's. The start's errors propagate.
  std::shared_ptr<RpcEndpoint> CreateEndpoint(const endpoint_descr& description, std::uint32_t flags,
                                              std::int32_t trust_level, process_predicate trust,
                                              session_filter filter);
  std::shared_ptr<RpcEndpoint> GetPrimaryEndpoint();
  // By name and object UUID, else by name alone; empty when this process serves neither.
  std::shared_ptr<RpcEndpoint> GetEndpoint(const endpoint_descr& description);
  // Refuses calls from now on, unregisters the interfaces and stops the endpoints.
  void Close(threading::duration timeout);
  std::uint32_t GetSessionId() const noexcept { return session_id_; }

  // To every endpoint published on this machine for ad-hoc events; a failed send is dropped.
  void BroadcastAdHocEvent(const std::string& path, const const_data_ptr& data, const routing_parameters& parameters);
  std::vector<full_endpoint_descr> EnumerateAdHocEndpoints();
  // Whether an endpoint answers on that name for the session; a failure is false with the last error set.
  bool IsEndpointRunning(const endpoint_descr& description, std::uint32_t session);

  std::shared_ptr<ConnectionContextData> FindConnectionContext(const void* handle_value);
  void AddConnectionContext(const std::shared_ptr<ConnectionContextData>& context);
  void RemoveConnectionContext(const void* handle_value);

  std::shared_ptr<RpcEndpoint> LookupEndpointWithObject(const std::wstring& id);
  std::shared_ptr<RpcEndpoint> LookupEndpointWithoutObject(const std::wstring& id);
  // Both look-ups in order, for the server routines.
  std::shared_ptr<RpcEndpoint> LookupEndpoint(const std::wstring& id);
  void AddEndpoint(const std::shared_ptr<RpcEndpoint>& endpoint);
  void RemoveEndpoint(const RpcEndpoint& endpoint);

  void AddServedName(const std::wstring& name);
  bool IsServedName(const std::wstring& name);

  // The registration flag of the description's object UUID, registering the interfaces the first time.
  std::shared_ptr<bool> AcquireRegistration(const full_endpoint_descr& description);
  // Releases every registration set (their interfaces are unregistered with run-down).
  void ReleaseRegistrations();

  // The monitors of what this process sends over RPC.
  SendMonitors& GetSendMonitors() noexcept { return send_monitors_; }

 private:
  struct registration {
    std::shared_ptr<tasklib::registrations> set;
    std::shared_ptr<bool> flag;
  };

  std::uint32_t session_id_ = 0;
  tasklib::registrations handler_registrations_;
  std::shared_ptr<tasklib::task_container> tasks_;
  session_filter filter_;
  std::shared_ptr<RpcEndpoint> primary_;
  threading::critical_section lock_;
  std::map<const void*, std::shared_ptr<ConnectionContextData>> contexts_;
  // The module owns its endpoints until it closes.
  std::map<std::wstring, std::shared_ptr<RpcEndpoint>> with_object_;
  std::map<std::wstring, std::shared_ptr<RpcEndpoint>> without_object_;
  std::set<std::wstring> served_names_;
  std::map<std::wstring, registration> registrations_;  // by object UUID text
  // Monitoring and request redirection over RPC, for the module's life; the send monitors outlive both.
  SendMonitors send_monitors_;
  std::vector<std::shared_ptr<MessageMonitor>> monitors_;
  std::shared_ptr<RequestRedirectionData> redirection_;
};

// The process's one module state.
Module& GetModule();

}  // namespace plx::event_routing::rpc::impl
