// The process-wide state of the transport that the server routines reach: the module running flag, the map
// of live connection contexts by handle value, the endpoints by their id (string binding with and without
// object UUID), the endpoint names this process already serves, and the interface registrations shared by
// the endpoints of one object UUID.
//
// Threading: every member may be called from any thread. The running flag is read without a lock and
// cleared with an atomic exchange; the maps are under the module's critical section (the context map is
// changed while a manager's lock is held, so nothing here calls out under the lock).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "framework/registrations/registrations.h"
#include "routing/rpc/endpoint_descr.h"
#include "tasks/threading/critical_section.h"

namespace plx::event_routing::rpc::impl {

class RpcEndpoint;
struct ConnectionContextData;

// True from load until the module is closed; nothing sets it again.
bool ModuleRunning() noexcept;
// Returns the value it had.
bool ClearModuleRunning() noexcept;

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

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

 private:
  struct registration {
    std::shared_ptr<tasklib::registrations> set;
    std::shared_ptr<bool> flag;
  };

  threading::critical_section lock_;
  std::map<const void*, std::shared_ptr<ConnectionContextData>> contexts_;
  std::map<std::wstring, std::weak_ptr<RpcEndpoint>> with_object_;
  std::map<std::wstring, std::weak_ptr<RpcEndpoint>> without_object_;
  std::set<std::wstring> served_names_;
  std::map<std::wstring, registration> registrations_;  // by object UUID text
};

// The process's one module state.
Module& GetModule();

}  // namespace plx::event_routing::rpc::impl
