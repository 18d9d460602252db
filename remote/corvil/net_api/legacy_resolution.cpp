// The IPv4-only stand-ins of getaddrinfo, freeaddrinfo and getnameinfo (see legacy_resolution.h).
#include "remote/corvil/net_api/legacy_resolution.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace ip::detail {

namespace {

constexpr INT k_no_name = 11001;      // WSAHOST_NOT_FOUND
constexpr INT k_again = 11002;        // WSATRY_AGAIN
constexpr INT k_fail = 11003;         // WSANO_RECOVERY
constexpr INT k_no_data = 11004;      // WSANO_DATA
constexpr INT k_invalid = 10022;      // WSAEINVAL
constexpr INT k_family = 10047;       // WSAEAFNOSUPPORT
constexpr INT k_socket_type = 10044;  // WSAESOCKTNOSUPPORT
constexpr INT k_service = 10109;      // WSATYPE_NOT_FOUND
constexpr INT k_memory = 8;           // WSA_NOT_ENOUGH_MEMORY

constexpr int k_canonical_name = 0x02;  // AI_CANONNAME
constexpr int k_known_flags = AI_PASSIVE | k_canonical_name | AI_NUMERICHOST;
constexpr INT k_no_domain = 0x01;    // NI_NOFQDN
constexpr INT k_name_required = 0x04;  // NI_NAMEREQD
constexpr int k_alias_steps = 16;

// A whole decimal number of at most 65535; false for anything else.
bool decimal_port(const char* text, USHORT& port) {
  if (!text || !*text) return false;
  unsigned long value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*c - '0');
    if (value > 0xFFFF) return false;
  }
  port = static_cast<USHORT>(value);
  return true;
}

// Four dotted decimal numbers of at most 255 each, nothing else.
bool dotted_address(const char* text, ULONG& address) {
  unsigned char bytes[4];
  const char* c = text;
  for (int i = 0; i < 4; ++i) {
    if (*c < '0' || *c > '9') return false;
    unsigned value = 0;
    int digits = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
      if (++digits > 3) return false;
      value = value * 10 + static_cast<unsigned>(*c - '0');
    }
    if (value > 255) return false;
    bytes[i] = static_cast<unsigned char>(value);
    if (i < 3 && *c++ != '.') return false;
  }
  if (*c != '\0') return false;
  std::memcpy(&address, bytes, 4);
  return true;
}

INT resolution_error(int winsock_error) {
  switch (winsock_error) {
    case k_no_name:
    case k_no_data:
      return k_no_name;
    case k_again:
      return k_again;
    default:
      return k_fail;
  }
}

// The addresses (network order) and canonical name of `node`, following aliases that carry no address.
INT look_up(const char* node, std::vector<ULONG>& addresses, std::string& canonical) {
  std::string name = node;
  for (int step = 0; step < k_alias_steps; ++step) {
    const hostent* host = gethostbyname(name.c_str());
    if (!host) return resolution_error(WSAGetLastError());
    if (host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list) {
      for (char** a = host->h_addr_list; *a; ++a) {
        ULONG address = 0;
        std::memcpy(&address, *a, 4);
        addresses.push_back(address);
      }
    }
    canonical = host->h_name ? host->h_name : name;
    if (!addresses.empty()) return 0;
    if (!host->h_name || canonical == name) break;
    name = canonical;
  }
  return k_no_name;
}

addrinfo* new_entry(ULONG address, USHORT port_network, const addrinfo& model) {
  auto* entry = new (std::nothrow) addrinfo{};
  auto* socket_address = new (std::nothrow) sockaddr_in{};
  if (!entry || !socket_address) {
    delete entry;
    delete socket_address;
    return nullptr;
  }
  socket_address->sin_family = AF_INET;
  socket_address->sin_port = port_network;
  socket_address->sin_addr.S_un.S_addr = address;
  entry->ai_family = AF_INET;
  entry->ai_socktype = model.ai_socktype;
  entry->ai_protocol = model.ai_protocol;
  entry->ai_addrlen = sizeof(sockaddr_in);
  entry->ai_addr = reinterpret_cast<sockaddr*>(socket_address);
  return entry;
}

// Copies `text` into a buffer of `size` characters; false when it does not fit.
bool copy_out(const std::string& text, char* buffer, DWORD size) {
  if (text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

INT WINAPI legacy_getaddrinfo(PCSTR node, PCSTR service, const ADDRINFOA* hints, PADDRINFOA* result) {
  if (!result) return k_invalid;
  *result = nullptr;
  if (!node && !service) return k_no_name;
  addrinfo model{};
  if (hints) {
    if (hints->ai_addrlen != 0 || hints->ai_canonname || hints->ai_addr || hints->ai_next) return k_invalid;
    if ((hints->ai_flags & ~k_known_flags) != 0) return k_invalid;
    if ((hints->ai_flags & k_canonical_name) && !node) return k_invalid;
    if (hints->ai_family != AF_UNSPEC && hints->ai_family != AF_INET) return k_family;
    if (hints->ai_socktype != 0 && hints->ai_socktype != SOCK_STREAM && hints->ai_socktype != SOCK_DGRAM) {
      return k_socket_type;
    }
    model = *hints;
  }

  USHORT port = 0;  // network order
  if (service) {
    USHORT number = 0;
    if (decimal_port(service, number)) {
      port = htons(number);
    } else {
      const servent* entry = getservbyname(service, model.ai_socktype == SOCK_DGRAM ? "udp" : "tcp");
      if (!entry) return k_service;
      port = static_cast<USHORT>(entry->s_port);
    }
  }

  std::vector<ULONG> addresses;
  std::string canonical;
  if (!node) {
    addresses.push_back((model.ai_flags & AI_PASSIVE) ? htonl(0) : htonl(0x7F000001));
  } else if (ULONG address = 0; dotted_address(node, address)) {
    addresses.push_back(address);
    canonical = node;
  } else if (model.ai_flags & AI_NUMERICHOST) {
    return k_no_name;
  } else if (const INT code = look_up(node, addresses, canonical); code != 0) {
    return code;
  }

  addrinfo* first = nullptr;
  addrinfo** next = &first;
  for (const ULONG address : addresses) {
    addrinfo* entry = new_entry(address, port, model);
    if (!entry) {
      legacy_freeaddrinfo(first);
      return k_memory;
    }
    *next = entry;
    next = &entry->ai_next;
  }
  if ((model.ai_flags & k_canonical_name) && first) {
    first->ai_canonname = new (std::nothrow) char[canonical.size() + 1];
    if (!first->ai_canonname) {
      legacy_freeaddrinfo(first);
      return k_memory;
    }
    std::memcpy(first->ai_canonname, canonical.c_str(), canonical.size() + 1);
  }
  *result = first;
  return 0;
}

void WINAPI legacy_freeaddrinfo(PADDRINFOA info) {
  while (info) {
    addrinfo* next = info->ai_next;
    delete[] info->ai_canonname;
    delete reinterpret_cast<sockaddr_in*>(info->ai_addr);
    delete info;
    info = next;
  }
}

INT WINAPI legacy_getnameinfo(const sockaddr* address, int address_length, char* host, DWORD host_size,
                              char* service, DWORD service_size, INT flags) {
  if (!address || address_length < static_cast<int>(sizeof(sockaddr))) return k_fail;
  if (address->sa_family != AF_INET) return k_family;
  if (address_length < static_cast<int>(sizeof(sockaddr_in))) return k_fail;
  const bool want_host = host && host_size;
  const bool want_service = service && service_size;
  if (!want_host && !want_service) return k_no_name;
  if ((flags & NI_NUMERICHOST) && (flags & k_name_required)) return k_invalid;
  sockaddr_in in{};
  std::memcpy(&in, address, sizeof(in));

  if (want_service) {
    const unsigned number = ntohs(in.sin_port);
    std::string text = std::to_string(number);
    if (!(flags & NI_NUMERICSERV)) {
      const servent* entry = getservbyport(in.sin_port, (flags & NI_DGRAM) ? "udp" : "tcp");
      if (entry && entry->s_name) text = entry->s_name;
    }
    if (!copy_out(text, service, service_size)) return k_fail;
  }
  if (want_host) {
    char numeric[16];
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&in.sin_addr.S_un.S_addr);
    std::snprintf(numeric, sizeof numeric, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    std::string text = numeric;
    if (!(flags & NI_NUMERICHOST)) {
      const hostent* entry = gethostbyaddr(reinterpret_cast<const char*>(&in.sin_addr), 4, AF_INET);
      if (entry && entry->h_name) {
        text = entry->h_name;
        if (flags & k_no_domain) text = text.substr(0, text.find('.'));
      } else if (flags & k_name_required) {
        return k_no_name;
      }
    }
    if (!copy_out(text, host, host_size)) return k_fail;
  }
  return 0;
}

}  // namespace ip::detail
