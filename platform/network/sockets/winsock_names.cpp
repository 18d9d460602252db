// Winsock's older name and service look-ups and the narrow address look-ups (see winsock.h): each answer of
// the per-thread calls lives in the calling thread's storage until its next call, as on Windows.
#include "platform/network/sockets/winsock.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/network/detail/host_sockets.h"
#include "platform/network/detail/name_resolution.h"
#include "platform/network/detail/winsock_addresses.h"

namespace {

using plx::platform::detail::net_endpoint;

struct host_storage {
  std::string name;
  std::vector<std::array<char, 4>> addresses;
  std::vector<char*> list;
  char* no_aliases[1] = {nullptr};
  hostent entry{};

  hostent* fill(const std::string& host, const std::vector<net_endpoint>& found) {
    name = host;
    addresses.clear();
    for (const net_endpoint& e : found) {
      std::array<char, 4> a{};
      std::memcpy(a.data(), e.address.data(), 4);
      addresses.push_back(a);
    }
    list.clear();
    for (auto& a : addresses) list.push_back(a.data());
    list.push_back(nullptr);
    entry = hostent{name.data(), no_aliases, AF_INET, 4, list.data()};
    return &entry;
  }
};

struct service {
  const char* name;
  short port;
  const char* protocol;  // null: TCP and UDP
};
constexpr service k_services[] = {
    {"domain", 53, nullptr}, {"http", 80, "tcp"}, {"ntp", 123, "udp"}, {"https", 443, "tcp"},
};

struct service_storage {
  std::string name;
  std::string protocol;
  char* no_aliases[1] = {nullptr};
  servent entry{};
};

thread_local host_storage t_host;
thread_local service_storage t_service;

servent* answer(const service& s, const char* protocol) {
  t_service.name = s.name;
  t_service.protocol = protocol ? protocol : (s.protocol ? s.protocol : "tcp");
  t_service.entry = servent{t_service.name.data(), t_service.no_aliases, t_service.protocol.data(),
                            static_cast<short>(htons(static_cast<u_short>(s.port)))};
  return &t_service.entry;
}

bool protocol_fits(const service& s, const char* protocol) {
  return !protocol || !s.protocol || std::strcmp(protocol, s.protocol) == 0;
}

}  // namespace

hostent* WINAPI gethostbyname(const char* name) {
  if (!plx::platform::detail::winsock_started()) return nullptr;
  if (!name) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  std::vector<net_endpoint> found;
  const int status = plx::platform::detail::resolve_machine_name(name, AF_INET, &found);
  if (status != 0 || found.empty()) {
    WSASetLastError(status != 0 ? status : WSANO_DATA);
    return nullptr;
  }
  return t_host.fill(name, found);
}

hostent* WINAPI gethostbyaddr(const char* address, int length, int type) {
  if (!address || type != AF_INET || length != 4) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  net_endpoint e;
  e.family = AF_INET;
  std::memcpy(e.address.data(), address, 4);
  if (static_cast<unsigned char>(address[0]) == 127) return t_host.fill("localhost", {e});
  WSASetLastError(WSAHOST_NOT_FOUND);
  return nullptr;
}

servent* WINAPI getservbyname(const char* name, const char* protocol) {
  for (const service& s : k_services) {
    if (name && std::strcmp(name, s.name) == 0 && protocol_fits(s, protocol)) return answer(s, protocol);
  }
  WSASetLastError(WSANO_DATA);
  return nullptr;
}

servent* WINAPI getservbyport(int port, const char* protocol) {
  for (const service& s : k_services) {
    if (htons(static_cast<u_short>(s.port)) == static_cast<u_short>(port) && protocol_fits(s, protocol)) {
      return answer(s, protocol);
    }
  }
  WSASetLastError(WSANO_DATA);
  return nullptr;
}

INT WINAPI getaddrinfo(PCSTR node, PCSTR service_name, const ADDRINFOA* hints, PADDRINFOA* result) {
  if (!result) return WSAEINVAL;
  *result = nullptr;
  const std::wstring wide_node = node ? plx::platform::from_utf8(node) : std::wstring();
  const std::wstring wide_service = service_name ? plx::platform::from_utf8(service_name) : std::wstring();
  ADDRINFOW wide_hints{};
  if (hints) {
    wide_hints.ai_flags = hints->ai_flags;
    wide_hints.ai_family = hints->ai_family;
    wide_hints.ai_socktype = hints->ai_socktype;
    wide_hints.ai_protocol = hints->ai_protocol;
  }
  PADDRINFOW wide = nullptr;
  const INT status = GetAddrInfoW(node ? wide_node.c_str() : nullptr, service_name ? wide_service.c_str() : nullptr,
                                  hints ? &wide_hints : nullptr, &wide);
  if (status != 0) return status;
  PADDRINFOA* tail = result;
  for (PADDRINFOW w = wide; w; w = w->ai_next) {
    auto* entry = new ADDRINFOA{};
    auto* storage = new SOCKADDR_STORAGE{};
    std::memcpy(storage, w->ai_addr, w->ai_addrlen);
    entry->ai_family = w->ai_family;
    entry->ai_socktype = w->ai_socktype;
    entry->ai_protocol = w->ai_protocol;
    entry->ai_addrlen = w->ai_addrlen;
    entry->ai_addr = reinterpret_cast<sockaddr*>(storage);
    *tail = entry;
    tail = &entry->ai_next;
  }
  FreeAddrInfoW(wide);
  return 0;
}

void WINAPI freeaddrinfo(PADDRINFOA info) {
  while (info) {
    PADDRINFOA next = info->ai_next;
    delete reinterpret_cast<SOCKADDR_STORAGE*>(info->ai_addr);
    delete[] info->ai_canonname;
    delete info;
    info = next;
  }
}

INT WINAPI getnameinfo(const sockaddr* address, int address_length, char* host, DWORD host_size, char* service_name,
                       DWORD service_size, INT flags) {
  if (!address) return WSAEFAULT;
  std::uint16_t port = 0;
  char text[64] = {};
  if (address->sa_family == AF_INET && address_length >= static_cast<int>(sizeof(sockaddr_in))) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(address);
    port = ntohs(a->sin_port);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6 && address_length >= static_cast<int>(sizeof(sockaddr_in6))) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
    port = ntohs(a->sin6_port);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
  } else {
    return WSAEAFNOSUPPORT;
  }
  if (host && host_size) {
    std::string name = text;
    if (!(flags & NI_NUMERICHOST) && std::strncmp(text, "127.", 4) == 0) name = "localhost";
    if (name.size() + 1 > host_size) return WSAEFAULT;
    std::memcpy(host, name.c_str(), name.size() + 1);
  }
  if (service_name && service_size) {
    const servent* known = (flags & NI_NUMERICSERV) ? nullptr
                                                    : getservbyport(htons(port), (flags & NI_DGRAM) ? "udp" : "tcp");
    std::string name = known ? known->s_name : std::to_string(port);
    if (name.size() + 1 > service_size) return WSAEFAULT;
    std::memcpy(service_name, name.c_str(), name.size() + 1);
  }
  return 0;
}
