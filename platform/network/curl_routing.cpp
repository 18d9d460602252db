// The machine's address map applied to libcurl's connections (see curl_routing.h).
#include "platform/network/curl_routing.h"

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
  if (address->family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&address->addr);
    to.family = 23;
    to.port = ntohs(a->sin6_port);
    std::memcpy(to.address.data(), &a->sin6_addr, 16);
  } else if (address->family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&address->addr);
    to.family = 2;
    to.port = ntohs(a->sin_port);
    std::memcpy(to.address.data(), &a->sin_addr, 4);
  } else {
    return false;
  }
  if (named) *named = to;
  net_endpoint target;
  bool mapped = false;
  if (!route_destination(to, &target, &mapped)) return false;
  if (!mapped) return true;
  // libcurl connects to the address its open-socket callback leaves, which may be of the other family.
  if (target.family == 23) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(target.port);
    std::memcpy(&a.sin6_addr, target.address.data(), 16);
    std::memcpy(&address->addr, &a, sizeof a);
    address->family = AF_INET6;
    address->addrlen = sizeof a;
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(target.port);
    std::memcpy(&a.sin_addr, target.address.data(), 4);
    std::memcpy(&address->addr, &a, sizeof a);
    address->family = AF_INET;
    address->addrlen = sizeof a;
  }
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
