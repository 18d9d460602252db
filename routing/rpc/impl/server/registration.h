// Registration of the transport with the RPC runtime: one manager type per object UUID for the five
// interfaces (the server routines as their entry points), the publication of endpoints in the endpoint
// mapper for the ad-hoc interface, and the bindings by which the transport reaches an endpoint.
//
// Threading: any thread. The ad-hoc mapping table and the binding cache share one process-wide critical
// section, held across the endpoint-mapper calls.
#pragma once

#include <memory>

#include "framework/registrations/keep_registered.h"
#include "framework/registrations/registrations.h"
#include "platform/rpc/rpc.h"
#include "routing/rpc/endpoint_descr.h"

namespace plx::event_routing::rpc::impl {

// The interface for the manager type; releasing the cookie clears the flag and unregisters the interface
// with run-down of its context handles, which waits for the interface's calls in progress (released inside a
// routine, the unregistration runs on a task once the routine has returned). Throws exceptions::fatal on
// failure.
std::shared_ptr<tasklib::keep_registered> RegisterIfc(RPC_SERVER_INTERFACE& interface_spec, const UUID& type,
                                                      const std::shared_ptr<bool>& registration_flag);
// A fresh manager type for the object (nil type and a null cookie for the nil UUID); the cookie gives the
// object back the nil type. Throws exceptions::fatal on failure.
std::shared_ptr<tasklib::keep_registered> RegisterObject(const UUID& object, UUID& type);
// The object type and the five interfaces into `set`; on failure what was registered is undone and the
// exception goes on. Sets the flag true.
void RegisterEndpointInterfaces(const full_endpoint_descr& description, const std::shared_ptr<bool>& flag,
                                tasklib::registrations& set);

void RegisterAdHocEndpointMapping(const full_endpoint_descr& description);
void UnregisterAdHocEndpointMapping(const full_endpoint_descr& description);

// Frees its handle with RpcBindingFree.
class shared_binding {
 public:
  explicit shared_binding(RPC_BINDING_HANDLE handle) : handle_(handle) {}
  ~shared_binding();
  shared_binding(const shared_binding&) = delete;
  shared_binding& operator=(const shared_binding&) = delete;
  RPC_BINDING_HANDLE get() const noexcept { return handle_; }

 private:
  RPC_BINDING_HANDLE handle_;
};

// One binding per string binding for the process; a null handle inside when it cannot be made (retried on
// the next call).
std::shared_ptr<shared_binding> GetSharedBinding(const full_endpoint_descr& description);
// Null with the RPC status as the thread's last error on failure.
RPC_BINDING_HANDLE CreateBinding(const full_endpoint_descr& description);

}  // namespace plx::event_routing::rpc::impl
