// Winsock's socket calls beyond those of winsock.cpp: the server side, options with machine-time limits,
// socket names, controls and the protocol catalogue (see winsock.h).
#include "platform/network/sockets/winsock.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/network/detail/host_sockets.h"
#include "platform/network/detail/winsock_addresses.h"
#include "platform/network/detail/winsock_timeouts.h"

namespace {

using plx::platform::detail::net_endpoint;

int fail(int code) {
  WSASetLastError(code);
  return SOCKET_ERROR;
}

using plx::platform::detail::endpoint_of;

// The socket address of `e` into `out` (room `*length`); WSAEFAULT when it does not fit.
int write_address(const net_endpoint& e, sockaddr* out, int* length) {
  if (!out || !length) return fail(WSAEFAULT);
  const int written = plx::platform::detail::sockaddr_of(e, out, *length);
  if (written < 0) return fail(WSAEFAULT);
  *length = written;
  return 0;
}

struct provider {
  int family;
  int type;
  int protocol;
  const wchar_t* name;
};
constexpr provider k_providers[] = {
    {AF_INET, SOCK_STREAM, IPPROTO_TCP, L"MSAFD Tcpip [TCP/IP]"},
    {AF_INET, SOCK_DGRAM, IPPROTO_UDP, L"MSAFD Tcpip [UDP/IP]"},
    {AF_INET6, SOCK_STREAM, IPPROTO_TCP, L"MSAFD Tcpip [TCP/IPv6]"},
    {AF_INET6, SOCK_DGRAM, IPPROTO_UDP, L"MSAFD Tcpip [UDP/IPv6]"},
};

}  // namespace

int WINAPI WSAEnumProtocolsW(LPINT protocols, LPWSAPROTOCOL_INFOW buffer, LPDWORD length) {
  if (!length) return fail(WSAEFAULT);
  std::vector<const provider*> chosen;
  for (const provider& p : k_providers) {
    bool wanted = protocols == nullptr;
    for (const int* q = protocols; q && *q; ++q) wanted = wanted || *q == p.protocol;
    if (wanted) chosen.push_back(&p);
  }
  const DWORD need = static_cast<DWORD>(chosen.size() * sizeof(WSAPROTOCOL_INFOW));
  if (!buffer || *length < need) {
    *length = need;
    return fail(WSAENOBUFS);
  }
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    WSAPROTOCOL_INFOW info{};
    info.dwCatalogEntryId = static_cast<DWORD>(1001 + (chosen[i] - k_providers));
    info.ProtocolChain.ChainLen = 1;  // a base protocol
    info.iVersion = 2;
    info.iAddressFamily = chosen[i]->family;
    info.iMaxSockAddr = info.iMinSockAddr = chosen[i]->family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    info.iSocketType = chosen[i]->type;
    info.iProtocol = chosen[i]->protocol;
    info.dwMessageSize = chosen[i]->type == SOCK_STREAM ? 0 : 65467;
    std::wcsncpy(info.szProtocol, chosen[i]->name, WSAPROTOCOL_LEN);
    buffer[i] = info;
  }
  return static_cast<int>(chosen.size());
}

SOCKET WINAPI WSASocketW(int family, int type, int protocol, LPWSAPROTOCOL_INFOW, GROUP, DWORD) {
  return socket(family, type, protocol);
}

int WINAPI getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  if (!value || !length || *length < static_cast<int>(sizeof(DWORD))) return fail(WSAEFAULT);
  if (level != SOL_SOCKET || (name != SO_RCVTIMEO && name != SO_SNDTIMEO)) return fail(WSAEINVAL);
  const DWORD ms = plx::platform::detail::socket_timeout(static_cast<long long>(s), name == SO_RCVTIMEO);
  std::memcpy(value, &ms, sizeof ms);
  *length = sizeof ms;
  return 0;
}

int WINAPI setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  if (!value || length < static_cast<int>(sizeof(DWORD))) return fail(WSAEFAULT);
  if (level != SOL_SOCKET) return fail(WSAEINVAL);
  DWORD ms = 0;
  std::memcpy(&ms, value, sizeof ms);
  if (name == SO_RCVTIMEO || name == SO_SNDTIMEO) {
    plx::platform::detail::set_socket_timeout(static_cast<long long>(s), name == SO_RCVTIMEO, ms);
    return 0;
  }
  if (name == SO_REUSEADDR) return 0;  // the host's sockets reuse their ports as Windows' do by default
  return fail(WSAEINVAL);
}

int WINAPI shutdown(SOCKET s, int how) {
  int error = 0;
  return plx::platform::detail::host_socket_shutdown(static_cast<long long>(s), how, &error) ? 0 : fail(error);
}

int WINAPI bind(SOCKET s, const sockaddr* address, int length) {
  net_endpoint at;
  if (!endpoint_of(address, length, &at)) return fail(WSAEFAULT);
  int error = 0;
  return plx::platform::detail::host_socket_bind(static_cast<long long>(s), at, &error) ? 0 : fail(error);
}

int WINAPI listen(SOCKET s, int backlog) {
  int error = 0;
  const int host_backlog = backlog == SOMAXCONN ? 128 : backlog;
  return plx::platform::detail::host_socket_listen(static_cast<long long>(s), host_backlog, &error) ? 0 : fail(error);
}

SOCKET WINAPI WSAAccept(SOCKET s, sockaddr* address, LPINT length, void* condition, DWORD_PTR) {
  if (condition) {
    WSASetLastError(WSAEINVAL);
    return INVALID_SOCKET;
  }
  net_endpoint from;
  int error = 0;
  const long long accepted = plx::platform::detail::host_socket_accept(static_cast<long long>(s), &from, &error);
  if (accepted < 0) {
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  if (address && length && write_address(from, address, length) != 0) {
    plx::platform::detail::host_socket_close(accepted);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(accepted);
}

int WINAPI getpeername(SOCKET s, sockaddr* address, int* length) {
  net_endpoint e;
  int error = 0;
  if (!plx::platform::detail::host_socket_name(static_cast<long long>(s), true, &e, &error)) return fail(error);
  return write_address(e, address, length);
}

int WINAPI getsockname(SOCKET s, sockaddr* address, int* length) {
  net_endpoint e;
  int error = 0;
  if (!plx::platform::detail::host_socket_name(static_cast<long long>(s), false, &e, &error)) return fail(error);
  return write_address(e, address, length);
}

int WINAPI gethostname(char* name, int length) {
  if (!plx::platform::detail::winsock_started()) return SOCKET_ERROR;
  if (!name) return fail(WSAEFAULT);
  wchar_t wide[64] = {};
  DWORD size = 64;
  if (!GetComputerNameW(wide, &size)) return fail(WSAEFAULT);
  const std::string text = plx::platform::to_utf8(wide);
  if (static_cast<int>(text.size()) + 1 > length) return fail(WSAEFAULT);
  std::memcpy(name, text.c_str(), text.size() + 1);
  return 0;
}

int WINAPI ioctlsocket(SOCKET s, long command, u_long* argument) {
  if (!argument) return fail(WSAEFAULT);
  int error = 0;
  if (command == FIONBIO) {
    return plx::platform::detail::host_socket_set_non_blocking(static_cast<long long>(s), *argument != 0, &error)
               ? 0
               : fail(error);
  }
  if (command == FIONREAD) {
    const long long waiting = plx::platform::detail::host_socket_available(static_cast<long long>(s), &error);
    if (waiting < 0) return fail(error);
    *argument = static_cast<u_long>(waiting);
    return 0;
  }
  return fail(WSAEINVAL);
}

INT WINAPI WSAStringToAddressW(LPWSTR text, INT family, void* protocol_info, LPSOCKADDR address, LPINT address_length) {
  if (!text) return fail(WSAEFAULT);
  std::string narrow = plx::platform::to_utf8(text);
  return WSAStringToAddressA(narrow.data(), family, protocol_info, address, address_length);
}
