// Winsock of the simulated machine (see winsock.h). No host socket header here: the host side is
// detail/host_sockets.
#include "platform/network/sockets/winsock.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/network/detail/host_sockets.h"
#include "platform/network/detail/name_resolution.h"
#include "platform/network/detail/winsock_addresses.h"
#include "platform/network/detail/winsock_timeouts.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::detail::net_endpoint;

// Implements the Winsock calls as a thin layer: arguments are checked, Windows socket addresses
// are turned into net_endpoint values, and the work goes to the host socket and name resolution
// helpers. This counter of outstanding WSAStartup calls is the state shared here; socket calls and
// name lookups fail until it is positive, while byte order and inet_pton style conversions work
// without it. Failures are reported through the thread's last error, which callers read with
// WSAGetLastError.
std::atomic<int> g_started{0};

const bool k_registered = [] {
  // Startups that were never matched by a cleanup are dropped on detach, so they do not count
  // afterwards.
  plx::platform::register_detach_hook([] { g_started = 0; });
  return true;
}();

// Sets the last error itself, so callers only have to return their own failure value.
bool started() {
  (void)k_registered;
  if (g_started.load() > 0) return true;
  WSASetLastError(WSANOTINITIALISED);
  return false;
}

// Lets a call store its error and return SOCKET_ERROR in one statement; functions that return a
// handle or a pointer set the error separately.
int fail(int code) {
  WSASetLastError(code);
  return SOCKET_ERROR;
}

// False with WSAETIMEDOUT when the socket's time limit in that direction passes before it is ready.
bool ready_within_limit(SOCKET s, bool receive) {
  const std::uint32_t limit = plx::platform::detail::socket_timeout(static_cast<long long>(s), receive);
  // Zero means no limit is set: nothing is polled here, and any waiting is left to the host call
  // that follows.
  if (limit == 0) return true;
  std::vector<plx::platform::detail::poll_entry> entries(1);
  entries[0].socket = static_cast<long long>(s);
  entries[0].want_read = receive;
  entries[0].want_write = !receive;
  int error = 0;
  const int ready = plx::platform::detail::host_socket_poll(entries, limit, &error);
  if (ready > 0) return true;
  // Zero from the poll means the time ran out; a negative result carries the poll's own error.
  WSASetLastError(ready < 0 ? error : WSAETIMEDOUT);
  return false;
}

using plx::platform::detail::endpoint_of;
using plx::platform::detail::sockaddr_of;

std::string address_text(const net_endpoint& e) {
  std::string text = plx::platform::detail::format_address(e);
  if (e.port == 0) return text;
  return e.family == AF_INET6 ? "[" + text + "]:" + std::to_string(e.port) : text + ":" + std::to_string(e.port);
}

}  // namespace

namespace plx::platform::detail {

// Gives other platform sources the same check; a false answer has already set WSANOTINITIALISED.
bool winsock_started() { return started(); }

// The length must cover the whole structure of the family, though a longer one, such as that of a
// SOCKADDR_STORAGE, is accepted. The port is kept in host order, and `out` is reset before the
// family is examined, so with a non-null address a refusal leaves it empty.
bool endpoint_of(const sockaddr* address, int length, net_endpoint* out) {
  if (!address) return false;
  *out = {};
  if (address->sa_family == AF_INET && length >= static_cast<int>(sizeof(sockaddr_in))) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(address);
    out->family = AF_INET;
    out->port = ntohs(a->sin_port);
    std::memcpy(out->address.data(), &a->sin_addr, 4);
    return true;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<int>(sizeof(sockaddr_in6))) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
    out->family = AF_INET6;
    out->port = ntohs(a->sin6_port);
    std::memcpy(out->address.data(), &a->sin6_addr, 16);
    return true;
  }
  return false;
}

// Returns the bytes written, or -1 with `out` untouched when `room` is too small. Every family
// other than AF_INET6 is written as IPv4, so callers that may hold an endpoint without a family
// must test for that first.
int sockaddr_of(const net_endpoint& e, sockaddr* out, int room) {
  if (e.family == AF_INET6) {
    if (room < static_cast<int>(sizeof(sockaddr_in6))) return -1;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(e.port);
    // The structure is filled locally and copied as bytes, so unset fields reach the caller as
    // zero and `out` needs no particular alignment.
    std::memcpy(&a.sin6_addr, e.address.data(), 16);
    std::memcpy(out, &a, sizeof a);
    return sizeof a;
  }
  if (room < static_cast<int>(sizeof(sockaddr_in))) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(e.port);
  std::memcpy(&a.sin_addr, e.address.data(), 4);
  std::memcpy(out, &a, sizeof a);
  return sizeof a;
}

}  // namespace plx::platform::detail

int WINAPI WSAStartup(WORD version, LPWSADATA data) {
  if (!data) return WSAEFAULT;
  // The major version is the low byte: 0x0202 asks for 2.2 and 0x0101 for 1.1.
  const BYTE major = static_cast<BYTE>(version & 0xFF);
  if (major < 1) return WSAVERNOTSUPPORTED;
  std::memset(data, 0, sizeof *data);
  // Any request from major version 2 up is answered with 2.2; a 1.x request gets its own version
  // back.
  data->wVersion = major >= 2 ? MAKEWORD(2, 2) : version;
  data->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(data->szDescription, "WinSock 2.0");
  std::strcpy(data->szSystemStatus, "Running");
  // Counted only once nothing can fail any more, so a refused startup needs no cleanup.
  ++g_started;
  return 0;
}

int WINAPI WSACleanup() {
  int current = g_started.load();
  // The exchange lowers the count only while it is positive, so surplus or concurrent cleanups
  // cannot take it below zero. A failed exchange reloads `current`; a successful one leaves the
  // old positive value there, which the test below reads as success.
  while (current > 0 && !g_started.compare_exchange_weak(current, current - 1)) {
  }
  if (current <= 0) return fail(WSANOTINITIALISED);
  return 0;
}

// Winsock errors share the slot of GetLastError, so a later SetLastError on the thread replaces
// them. Read the error right after the failing call.
int WINAPI WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WINAPI WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

// Swaps the two bytes, so 80 (0x0050) becomes 0x5000. Swapping twice restores the value, which is
// why ntohs can reuse it.
u_short WINAPI htons(u_short value) { return static_cast<u_short>((value >> 8) | (value << 8)); }
u_short WINAPI ntohs(u_short value) { return htons(value); }
u_long WINAPI htonl(u_long value) {
  // Working on 32 bits keeps the result right whatever the width of u_long: 0x7F000001 becomes
  // 0x0100007F.
  const auto v = static_cast<std::uint32_t>(value);
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
u_long WINAPI ntohl(u_long value) { return htonl(value); }

INT WINAPI inet_pton(INT family, PCSTR text, void* address) {
  if (family != AF_INET && family != AF_INET6) return fail(WSAEAFNOSUPPORT);
  if (!text || !address) return fail(WSAEFAULT);
  net_endpoint e;
  // Text that is no address of this family returns 0 without setting an error here; SOCKET_ERROR
  // is kept for a bad family or a null pointer.
  if (!plx::platform::detail::parse_address(text, family, &e)) return 0;
  std::memcpy(address, e.address.data(), e.address_size());
  return 1;
}

PCSTR WINAPI inet_ntop(INT family, const void* address, PSTR buffer, size_t size) {
  if (family != AF_INET && family != AF_INET6) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return nullptr;
  }
  if (!address || !buffer) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  net_endpoint e;
  // The family must be set before address_size() is asked, since it decides how many bytes are
  // read from the caller.
  e.family = family;
  std::memcpy(e.address.data(), address, e.address_size());
  const std::string text = plx::platform::detail::format_address(e);
  if (text.empty() || text.size() + 1 > size) {
    WSASetLastError(WSAEINVAL);
    return nullptr;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

PCWSTR WINAPI InetNtopW(INT family, const void* address, PWSTR buffer, size_t size) {
  char narrow[65];
  if (!inet_ntop(family, address, narrow, sizeof narrow)) return nullptr;
  const std::wstring text = plx::platform::from_utf8(narrow);
  // The size counts wide characters, not bytes, and includes the terminator.
  if (text.size() + 1 > size) {
    WSASetLastError(WSAEINVAL);
    return nullptr;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

INT WINAPI WSAAddressToStringA(LPSOCKADDR address, DWORD length, void*, LPSTR text, LPDWORD text_length) {
  if (!started()) return SOCKET_ERROR;
  net_endpoint e;
  if (!text_length) return fail(WSAEFAULT);
  if (!endpoint_of(address, static_cast<int>(length), &e)) return fail(WSAEINVAL);
  const std::string s = address_text(e);
  // A null or short buffer fails with WSAEFAULT but reports the length needed, so a caller can ask
  // first and call again. The length includes the terminator both ways.
  if (!text || *text_length < s.size() + 1) {
    *text_length = static_cast<DWORD>(s.size() + 1);
    return fail(WSAEFAULT);
  }
  std::memcpy(text, s.c_str(), s.size() + 1);
  *text_length = static_cast<DWORD>(s.size() + 1);
  return 0;
}

INT WINAPI WSAAddressToStringW(LPSOCKADDR address, DWORD length, void* protocol_info, LPWSTR text,
                               LPDWORD text_length) {
  if (!text_length) return fail(WSAEFAULT);
  char narrow[80];
  DWORD narrow_length = sizeof narrow;
  // The narrow call checks the startup and the address and has already set the error when it
  // fails.
  if (WSAAddressToStringA(address, length, protocol_info, narrow, &narrow_length) != 0) return SOCKET_ERROR;
  const std::wstring s = plx::platform::from_utf8(narrow);
  const DWORD need = static_cast<DWORD>(s.size() + 1);
  // Compared before the caller's length is overwritten with the needed one, which is reported
  // whether or not the text fits.
  const bool fits = text && *text_length >= need;
  *text_length = need;
  if (!fits) return fail(WSAEFAULT);
  std::wmemcpy(text, s.c_str(), need);
  return 0;
}

INT WINAPI WSAStringToAddressA(LPSTR text, INT family, void*, LPSOCKADDR address, LPINT address_length) {
  if (!started()) return SOCKET_ERROR;
  if (!text || !address || !address_length) return fail(WSAEFAULT);
  if (family != AF_INET && family != AF_INET6) return fail(WSAEINVAL);
  net_endpoint e;
  if (!plx::platform::detail::parse_endpoint(text, 0, &e) || e.family != family) return fail(WSAEINVAL);
  const int need = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // Checking the room here lets the needed size be reported, and means sockaddr_of below cannot
  // return -1.
  if (*address_length < need) {
    *address_length = need;
    return fail(WSAEFAULT);
  }
  *address_length = sockaddr_of(e, address, *address_length);
  return 0;
}

// Returns the error code itself rather than SOCKET_ERROR. The result is nulled before the other
// checks, so a failed lookup leaves no list to free.
INT WINAPI GetAddrInfoW(PCWSTR node, PCWSTR service, const ADDRINFOW* hints, PADDRINFOW* result) {
  if (!result) return WSAEINVAL;
  *result = nullptr;
  if (!started()) return WSANOTINITIALISED;
  if (!node) {
    WSASetLastError(WSAHOST_NOT_FOUND);
    return WSAHOST_NOT_FOUND;
  }
  const int family = hints ? hints->ai_family : AF_UNSPEC;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return WSAEAFNOSUPPORT;
  }
  std::uint16_t port = 0;
  if (service) {
    unsigned long value = 0;
    bool numeric = *service != 0;
    for (const wchar_t* c = service; *c && numeric; ++c) {
      // Stopping as soon as the value passes 65535 keeps a long run of digits from overflowing.
      // "8080" stays numeric; "65536" does not and is looked up as a service name.
      numeric = *c >= L'0' && *c <= L'9' && (value = value * 10 + static_cast<unsigned>(*c - L'0')) <= 65535;
    }
    if (!numeric) {
      // A name of the services table, for the protocol the hints ask for.
      const int type = hints ? hints->ai_socktype : 0;
      const int protocol = hints ? hints->ai_protocol : 0;
      // Without a hint for either protocol the null lets getservbyname match an entry of any
      // protocol.
      const char* wanted = type == SOCK_DGRAM || protocol == IPPROTO_UDP   ? "udp"
                           : type == SOCK_STREAM || protocol == IPPROTO_TCP ? "tcp"
                                                                            : nullptr;
      const servent* entry = getservbyname(plx::platform::to_utf8(service).c_str(), wanted);
      if (!entry) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return WSAHOST_NOT_FOUND;
      }
      // The services table holds ports in network order, while net_endpoint keeps them in host
      // order.
      value = ntohs(static_cast<u_short>(entry->s_port));
    }
    port = static_cast<std::uint16_t>(value);
  }
  std::vector<net_endpoint> found;
  const int status = plx::platform::detail::resolve_machine_name(plx::platform::to_utf8(node), family, &found);
  if (status != 0) {
    WSASetLastError(status);
    return status;
  }
  // `tail` points at the link to fill next, first the caller's result and then each ai_next, so
  // the list keeps the resolver's order.
  PADDRINFOW* tail = result;
  for (net_endpoint e : found) {
    e.port = port;
    auto* entry = new ADDRINFOW{};
    // Each address has a block of its own, large enough for either family. FreeAddrInfoW deletes
    // it as this same type, so the two must change together.
    auto* storage = new SOCKADDR_STORAGE{};
    entry->ai_family = e.family;
    entry->ai_socktype = hints ? hints->ai_socktype : 0;
    entry->ai_protocol = hints ? hints->ai_protocol : 0;
    entry->ai_addr = reinterpret_cast<sockaddr*>(storage);
    entry->ai_addrlen = static_cast<size_t>(sockaddr_of(e, entry->ai_addr, sizeof *storage));
    *tail = entry;
    tail = &entry->ai_next;
  }
  WSASetLastError(0);
  return 0;
}

void WINAPI FreeAddrInfoW(PADDRINFOW info) {
  while (info) {
    // The next link is read before its entry is deleted. A null list does nothing, and
    // ai_canonname is null in lists built by GetAddrInfoW, which delete[] accepts.
    PADDRINFOW next = info->ai_next;
    delete reinterpret_cast<SOCKADDR_STORAGE*>(info->ai_addr);
    delete[] info->ai_canonname;
    delete info;
    info = next;
  }
}

SOCKET WINAPI socket(int family, int type, int protocol) {
  if (!started()) return INVALID_SOCKET;
  int error = 0;
  const long long s = plx::platform::detail::host_socket_open(family, type, protocol, false, &error);
  // Host failures come back as negative numbers and have to be turned into INVALID_SOCKET.
  if (s < 0) {
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(s);
}

int WINAPI closesocket(SOCKET s) {
  if (!started()) return SOCKET_ERROR;
  if (s == INVALID_SOCKET) return fail(WSAENOTSOCK);
  // The limits go while the handle is still open. Done after the close, this could erase those of
  // a new socket that had been given the same number.
  plx::platform::detail::forget_socket_timeouts(static_cast<long long>(s));
  plx::platform::detail::host_socket_close(static_cast<long long>(s));
  return 0;
}

int WINAPI connect(SOCKET s, const sockaddr* address, int length) {
  if (!started()) return SOCKET_ERROR;
  net_endpoint to;
  // A null address, a short one and an unsupported family all end in WSAEFAULT before the host is
  // involved.
  if (!endpoint_of(address, length, &to)) return fail(WSAEFAULT);
  int error = 0;
  if (!plx::platform::detail::host_socket_connect(static_cast<long long>(s), to, &error)) return fail(error);
  return 0;
}

int WINAPI sendto(SOCKET s, const char* bytes, int count, int, const sockaddr* to, int to_length) {
  if (!started()) return SOCKET_ERROR;
  if (count < 0 || (!bytes && count > 0)) return fail(WSAEFAULT);
  net_endpoint target;
  // No destination means the socket's connected peer, which is how send gets here.
  const bool addressed = to != nullptr;
  if (addressed && !endpoint_of(to, to_length, &target)) return fail(WSAEFAULT);
  // The send time limit is applied by waiting until the socket is writable; on failure the error
  // is already set.
  if (!ready_within_limit(s, false)) return SOCKET_ERROR;
  int error = 0;
  const long long sent = plx::platform::detail::host_socket_send(static_cast<long long>(s), bytes,
                                                                 static_cast<size_t>(count),
                                                                 addressed ? &target : nullptr, &error);
  return sent < 0 ? fail(error) : static_cast<int>(sent);
}

int WINAPI send(SOCKET s, const char* bytes, int count, int flags) { return sendto(s, bytes, count, flags, nullptr, 0); }

int WINAPI recvfrom(SOCKET s, char* bytes, int count, int, sockaddr* from, int* from_length) {
  if (!started()) return SOCKET_ERROR;
  if (count < 0 || (!bytes && count > 0)) return fail(WSAEFAULT);
  net_endpoint source;
  if (!ready_within_limit(s, true)) return SOCKET_ERROR;
  int error = 0;
  const long long got = plx::platform::detail::host_socket_receive(static_cast<long long>(s), bytes,
                                                                   static_cast<size_t>(count), &source, &error);
  if (got < 0) return fail(error);
  if (from && from_length) {
    // A source without a family means the host reported no sender. The length then becomes 0 and
    // `from` is left alone, where sockaddr_of would have written an IPv4 address.
    const int written = source.family ? sockaddr_of(source, from, *from_length) : 0;
    if (written < 0) return fail(WSAEFAULT);
    *from_length = written;
  }
  return static_cast<int>(got);
}

int WINAPI recv(SOCKET s, char* bytes, int count, int flags) { return recvfrom(s, bytes, count, flags, nullptr, nullptr); }

// Translates the three sets into one poll list with an entry per socket, then rebuilds the sets
// from the answers. The first argument is ignored; every number below FD_SETSIZE is tested
// instead.
int WINAPI plx_winsock_select(int, fd_set* read, fd_set* write, fd_set* error_set, const timeval* timeout) {
  if (!started()) return SOCKET_ERROR;
  std::vector<plx::platform::detail::poll_entry> entries;
  for (int fd = 0; fd < FD_SETSIZE; ++fd) {
    const bool r = read && FD_ISSET(fd, read);
    const bool w = write && FD_ISSET(fd, write);
    const bool e = error_set && FD_ISSET(fd, error_set);
    // A socket present only in the error set still gets an entry, with neither wish set, so that
    // its failure can be seen.
    if (!r && !w && !e) continue;
    plx::platform::detail::poll_entry entry;
    entry.socket = fd;
    entry.want_read = r;
    entry.want_write = w;
    entries.push_back(entry);
  }
  // With no socket and no time limit, nothing could ever end the wait.
  if (entries.empty() && !timeout) return fail(WSAEINVAL);
  // Microseconds are cut to whole milliseconds: 1 s and 500000 us give 1500, while 999 us alone
  // gives 0, a poll without waiting. A null timeout is passed as -1.
  const long long ms = timeout ? timeout->tv_sec * 1000LL + timeout->tv_usec / 1000 : -1;
  int error = 0;
  if (plx::platform::detail::host_socket_poll(entries, ms, &error) < 0) return fail(error);
  // The sets are cleared only after a successful poll, so an error leaves them as the caller
  // filled them. The wishes were copied into `entries` beforehand.
  if (read) FD_ZERO(read);
  if (write) FD_ZERO(write);
  if (error_set) FD_ZERO(error_set);
  int ready = 0;
  for (const auto& e : entries) {
    const int fd = static_cast<int>(e.socket);
    if (read && e.want_read && e.readable) {
      FD_SET(fd, read);
      ++ready;
    }
    // A failed socket is kept out of the write set, so a connection attempt that failed does not
    // look established.
    if (write && e.want_write && e.writable && !e.failed) {
      FD_SET(fd, write);
      ++ready;
    }
    if (error_set && e.failed) {
      FD_SET(fd, error_set);
      ++ready;
    }
  }
  // Counts set memberships, not sockets: one that is both readable and writable adds two.
  return ready;
}
