// The ncalrpc string bindings of the transport's endpoints: "ncalrpc:[<endpoint>]", preceded by
// "<object UUID>@" for an endpoint told apart by its object UUID, and the guard that frees the runtime's
// strings.
//
// Threading: pure functions; a guard belongs to its scope.
#pragma once

#include <string>

#include "platform/rpc/rpc.h"

namespace plx::event_routing::rpc {

// Empty on failure, with the runtime's status as the thread's last error. A nil UUID composes no object.
std::wstring ComposeStringBinding(const std::wstring& endpoint, const GUID& object_uuid);
// The UUID's text form; empty on failure.
std::wstring UuidToWstring(const GUID& uuid);

// Frees one or two runtime strings with RpcStringFreeW when the scope ends, unless dismissed.
class RpcStringGuard {
 public:
  explicit RpcStringGuard(RPC_WSTR* first, RPC_WSTR* second = nullptr) : first_(first), second_(second) {}
  ~RpcStringGuard();
  RpcStringGuard(const RpcStringGuard&) = delete;
  RpcStringGuard& operator=(const RpcStringGuard&) = delete;
  void Dismiss() { dismissed_ = true; }

 private:
  RPC_WSTR* first_;
  RPC_WSTR* second_;
  bool dismissed_ = false;
};

}  // namespace plx::event_routing::rpc
