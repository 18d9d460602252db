// The sockets' time limits (see winsock_timeouts.h).
#include "platform/network/detail/winsock_timeouts.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace plx::platform::detail {

namespace {

std::mutex g_lock;
std::unordered_map<long long, std::pair<std::uint32_t, std::uint32_t>>& limits() {
  static auto* m = new std::unordered_map<long long, std::pair<std::uint32_t, std::uint32_t>>;
  return *m;
}

}  // namespace

std::uint32_t socket_timeout(long long socket, bool receive) {
  std::lock_guard lock(g_lock);
  const auto it = limits().find(socket);
  if (it == limits().end()) return 0;
  return receive ? it->second.first : it->second.second;
}

void set_socket_timeout(long long socket, bool receive, std::uint32_t machine_ms) {
  std::lock_guard lock(g_lock);
  auto& entry = limits()[socket];
  (receive ? entry.first : entry.second) = machine_ms;
}

void forget_socket_timeouts(long long socket) {
  std::lock_guard lock(g_lock);
  limits().erase(socket);
}

}  // namespace plx::platform::detail
