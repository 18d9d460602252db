// The contexts of the handshake. On the server: one connection context per client endpoint (its address is
// the handle value given to that client on every interface), kept by the endpoint's manager with the count
// of handles open on it; the first handle of a client endpoint raises "event_routing.rpc.endpoint.connected",
// the release of its last one "event_routing.rpc.endpoint.disconnected". On the client: the wrapper of the
// handles one endpoint holds to one remote endpoint, closed (V5, V3, V1) when the wrapper goes.
//
// Threading: the manager's members hold its lock for their whole run, the event broadcast included (the
// module's context map is changed inside it); a wrapper's handles are fixed once it is built.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "routing/routing_parameters.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/wire/interfaces.h"
#include "tasks/threading/critical_section.h"

namespace plx::event_routing::rpc::impl {

class RpcEndpoint;

inline constexpr const char* k_connected_event = "event_routing.rpc.endpoint.connected";
inline constexpr const char* k_disconnected_event = "event_routing.rpc.endpoint.disconnected";

struct ConnectionContextData {
  std::shared_ptr<bool> registration_flag;
  std::weak_ptr<RpcEndpoint> endpoint;
  std::uint32_t process_id = 0;
  std::uint64_t serial = 0;  // process-wide, the first context gets 1

  // The registration flag, or the module running flag for a context without one.
  bool Registered() const noexcept;
};

class ServerSecureContextManager {
 public:
  ServerSecureContextManager(std::weak_ptr<RpcEndpoint> endpoint, std::shared_ptr<bool> registration_flag);
  ServerSecureContextManager(const ServerSecureContextManager&) = delete;
  ServerSecureContextManager& operator=(const ServerSecureContextManager&) = delete;

  // The handle value of the client endpoint's context, created (and announced) for its first handle.
  void* AcquireContext(const full_endpoint_descr& client, std::uint32_t process_id);
  // True when that was the last handle of its client endpoint (the context is then gone and announced).
  bool ReleaseContext(const void* handle_value);
  // Whether a client endpoint of that string binding holds a context.
  bool HasClient(const std::wstring& string_binding);
  // The open handles of the client endpoint, 0 when it has no context.
  int CountOf(const std::wstring& string_binding);
  routing_parameters MakeConnectionEventParameters(std::uint32_t process_id);

 private:
  struct entry {
    std::shared_ptr<ConnectionContextData> context;
    full_endpoint_descr client;
    std::int32_t count = 0;
  };

  std::weak_ptr<RpcEndpoint> endpoint_;
  std::shared_ptr<bool> registration_flag_;
  threading::critical_section lock_;
  std::vector<entry> entries_;
};

// Closes the handle through its interface; a handle whose close fails is freed all the same.
void CloseSecureContext(const RPC_CLIENT_INTERFACE& interface_spec, wire::SecureContextHandle& handle);

class SecureContextWrapper {
 public:
  SecureContextWrapper(wire::SecureContextHandle v1, wire::SecureContextHandle v3, wire::SecureContextHandle v5)
      : v1_(v1), v3_(v3), v5_(v5) {}
  ~SecureContextWrapper();
  SecureContextWrapper(const SecureContextWrapper&) = delete;
  SecureContextWrapper& operator=(const SecureContextWrapper&) = delete;

  wire::SecureContextHandle V1() const noexcept { return v1_; }
  wire::SecureContextHandle V3() const noexcept { return v3_; }
  wire::SecureContextHandle V5() const noexcept { return v5_; }

 private:
  wire::SecureContextHandle v1_;
  wire::SecureContextHandle v3_;
  wire::SecureContextHandle v5_;
};

}  // namespace plx::event_routing::rpc::impl
