// The machine's address map applied to libcurl's connections (see curl_routing.h).
#include "platform/network/sockets/curl_routing.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/network/detail/curl_routing_detail.h"
#include "platform/network/detail/network_config.h"

namespace plx::platform {

namespace detail {

bool route_curl_address(curl_sockaddr* address, net_endpoint* named) {
  net_endpoint to;
  if (!from_host_address(&address->addr, &to)) return false;
  if (named) *named = to;
  net_endpoint target;
  bool mapped = false;
  if (!route_destination(to, &target, &mapped)) return false;
  if (!mapped) return true;
  // libcurl connects to the address its open-socket callback leaves, which may be of the other family; its
  // address member has room for either.
  sockaddr_storage host{};
  address->addrlen = static_cast<unsigned int>(to_host_address(target, &host));
  std::memcpy(&address->addr, &host, address->addrlen);
  address->family = host.ss_family;
  return true;
}

}  // namespace detail

namespace {

curl_socket_t open_routed(void*, curlsocktype, curl_sockaddr* address) {
  if (!detail::route_curl_address(address, nullptr)) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

void route_curl_connections(void* easy) {
  curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_OPENSOCKETFUNCTION, &open_routed);
  curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_OPENSOCKETDATA, nullptr);
}

}  // namespace plx::platform
