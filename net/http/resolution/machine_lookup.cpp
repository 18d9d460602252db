// The machine's name resolution for pinning (see machine_lookup.h). Winsock's names live here only: this unit
// never meets libcurl's socket headers.
#include "net/http/resolution/machine_lookup.h"

#include "platform/network/network.h"
#include "platform/windows.h"

namespace plx::net {

namespace {

// Winsock between WSAStartup (1.1) and WSACleanup, as every user of it here.
struct WinsockSession {
  WinsockSession() {
    WSADATA data{};
    started = WSAStartup(0x0101, &data) == 0;
  }
  ~WinsockSession() {
    if (started) WSACleanup();
  }
  bool started = false;
};

}  // namespace

std::vector<std::string> LookUpOnMachine(const std::wstring& host) {
  const WinsockSession winsock;
  if (!winsock.started) return {};
  std::vector<std::string> v4, v6;
  ADDRINFOW hints{};
  hints.ai_socktype = SOCK_STREAM;
  PADDRINFOW found = nullptr;
  if (GetAddrInfoW(host.c_str(), nullptr, &hints, &found) != 0) return {};
  for (PADDRINFOW a = found; a; a = a->ai_next) {
    char text[64] = {};
    if (a->ai_family == AF_INET && a->ai_addr) {
      if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text))
        v4.push_back(text);
    } else if (a->ai_family == AF_INET6 && a->ai_addr) {
      if (inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, text, sizeof text))
        v6.push_back(text);
    }
  }
  FreeAddrInfoW(found);
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

bool IsAddressLiteral(const std::string& host) {
  std::string text = host;
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  const WinsockSession winsock;
  unsigned char bytes[16];
  return winsock.started &&
         (inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1);
}

}  // namespace plx::net
