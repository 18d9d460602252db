// The host side of the machine's sockets, in neutral types: addresses as network-order bytes with Windows
// family values, errors as Winsock codes. The Winsock functions and the c-ares socket functions both stand on
// these, so neither needs the host's socket headers beside its own declarations. A destination that the
// profile's address map ("network.endpoints") names is replaced by its loopback endpoint, and what a socket
// connected to such an endpoint receives is reported as coming from the named address; a destination neither
// loopback nor mapped fails with 10051 (WSAENETUNREACH).
//
// Thread safety: every function may be called from any thread; one thread uses a socket at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plx::platform::detail {

struct net_endpoint {
  int family = 0;  // 2 (IPv4) or 23 (IPv6)
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;  // host order

  std::size_t address_size() const { return family == 23 ? 16 : 4; }
  bool operator==(const net_endpoint& other) const = default;
};

// Address texts of either family (IPv6 without brackets); false for a text that is no address.
bool parse_address(const std::string& text, int family, net_endpoint* out);
bool parse_any_address(const std::string& text, net_endpoint* out);
std::string format_address(const net_endpoint& endpoint);
// "a.b.c.d:port" or "[v6]:port"; a missing port gives `default_port`.
bool parse_endpoint(const std::string& text, std::uint16_t default_port, net_endpoint* out);

// An endpoint as the host's socket address (`storage` holds a sockaddr_storage; the length written is
// returned) and a host socket address of either family back (false for another family).
std::size_t to_host_address(const net_endpoint& endpoint, void* storage);
bool from_host_address(const void* address, net_endpoint* out);

// -1 (or false) with the Winsock code in `error` on failure.
long long host_socket_open(int family, int type, int protocol, bool non_blocking, int* error);
void host_socket_close(long long socket);
bool host_socket_connect(long long socket, const net_endpoint& to, int* error);
long long host_socket_send(long long socket, const void* bytes, std::size_t count, const net_endpoint* to,
                           int* error);
long long host_socket_receive(long long socket, void* bytes, std::size_t count, net_endpoint* from, int* error);

// The server side and the socket's own state; -1 (or false) with the Winsock code in `error` on failure.
bool host_socket_bind(long long socket, const net_endpoint& at, int* error);
bool host_socket_listen(long long socket, int backlog, int* error);
// Blocks until a connection comes (or the socket is non-blocking: 10035); the new socket.
long long host_socket_accept(long long socket, net_endpoint* from, int* error);
// The local address, or (`peer`) the remote one as the machine names it (a mapped address, not its stand-in).
bool host_socket_name(long long socket, bool peer, net_endpoint* out, int* error);
// `how`: 0 receiving, 1 sending, 2 both.
bool host_socket_shutdown(long long socket, int how, int* error);
bool host_socket_set_non_blocking(long long socket, bool non_blocking, int* error);
// The bytes waiting to be read, or -1.
long long host_socket_available(long long socket, int* error);

struct poll_entry {
  long long socket = -1;
  bool want_read = false;
  bool want_write = false;
  bool readable = false;
  bool writable = false;
  bool failed = false;
};
// Waits until an entry is ready or `machine_ms` of machine time passed (-1: no limit); the number of ready
// entries, or -1 with the Winsock code.
int host_socket_poll(std::vector<poll_entry>& entries, long long machine_ms, int* error);

}  // namespace plx::platform::detail
