// Which process serves a client binding's endpoint: the peer of a socket (SO_PEERCRED) connected for the
// question, which the serving runtime accepts and sees end at once.
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/rpc/detail/rpc_runtime.h"

using namespace plx::platform::detail;

RPC_STATUS WINAPI I_RpcBindingInqServerPID(RPC_BINDING_HANDLE binding, ULONG* pid) {
  if (!pid) return RPC_S_INVALID_ARG;
  *pid = 0;
  rpc::client_binding* client = rpc::as_client_binding(binding);
  if (!client) return RPC_S_INVALID_BINDING;
  std::wstring endpoint;
  {
    std::lock_guard<std::mutex> guard(client->lock);
    endpoint = client->endpoint;
  }
  if (endpoint.empty()) return RPC_S_INVALID_BINDING;
  const int fd = rpc::connect_endpoint(endpoint);
  if (fd < 0) return RPC_S_SERVER_UNAVAILABLE;
  ucred peer{};
  socklen_t size = sizeof(peer);
  const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
  ::close(fd);
  if (!known) return RPC_S_CALL_FAILED;
  *pid = static_cast<ULONG>(peer.pid);
  return RPC_S_OK;
}
