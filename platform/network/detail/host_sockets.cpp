// Host sockets behind the machine's Winsock and c-ares functions (see host_sockets.h).
#include "platform/network/detail/host_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/network/detail/network_config.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace {

constexpr int k_win_inet = 2;
constexpr int k_win_inet6 = 23;

int winsock_error(int err) {
  switch (err) {
    case EAGAIN: return 10035;  // WSAEWOULDBLOCK
    case EINPROGRESS: return 10036;
    case EINTR: return 10004;
    case EBADF: case ENOTSOCK: return 10038;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETUNREACH: return 10051;
    case ECONNRESET: return 10054;
    case ENOTCONN: return 10057;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    case EMFILE: return 10024;
    case ENOBUFS: case ENOMEM: return 10055;
    case EMSGSIZE: return 10040;
    default: return 10022;  // WSAEINVAL
  }
}

// The named addresses a socket reached through their loopback stand-ins, so that what comes back from a
// stand-in is reported as coming from the address it stands for.
std::mutex g_peers_lock;
std::unordered_map<long long, std::vector<std::pair<net_endpoint, net_endpoint>>>& peers() {
  static auto* m = new std::unordered_map<long long, std::vector<std::pair<net_endpoint, net_endpoint>>>;
  return *m;
}

void remember_peer(long long socket, const net_endpoint& named, const net_endpoint& loopback) {
  std::lock_guard lock(g_peers_lock);
  auto& list = peers()[socket];
  for (const auto& p : list) {
    if (p.first == named && p.second == loopback) return;
  }
  list.emplace_back(named, loopback);
}

net_endpoint reported_peer(long long socket, const net_endpoint& actual) {
  std::lock_guard lock(g_peers_lock);
  auto it = peers().find(socket);
  if (it == peers().end()) return actual;
  for (const auto& [named, loopback] : it->second) {
    if (loopback == actual) return named;
  }
  return actual;
}

}  // namespace

std::size_t to_host_address(const net_endpoint& e, void* storage) {
  auto* out = static_cast<sockaddr_storage*>(storage);
  std::memset(out, 0, sizeof *out);
  if (e.family == k_win_inet6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(out);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(e.port);
    std::memcpy(&a->sin6_addr, e.address.data(), 16);
    return sizeof *a;
  }
  auto* a = reinterpret_cast<sockaddr_in*>(out);
  a->sin_family = AF_INET;
  a->sin_port = htons(e.port);
  std::memcpy(&a->sin_addr, e.address.data(), 4);
  return sizeof *a;
}

bool from_host_address(const void* address, net_endpoint* out) {
  *out = {};
  const int family = static_cast<const sockaddr*>(address)->sa_family;
  if (family == AF_INET6) {
    const auto* a = static_cast<const sockaddr_in6*>(address);
    out->family = k_win_inet6;
    out->port = ntohs(a->sin6_port);
    std::memcpy(out->address.data(), &a->sin6_addr, 16);
    return true;
  }
  if (family == AF_INET) {
    const auto* a = static_cast<const sockaddr_in*>(address);
    out->family = k_win_inet;
    out->port = ntohs(a->sin_port);
    std::memcpy(out->address.data(), &a->sin_addr, 4);
    return true;
  }
  return false;
}

bool parse_address(const std::string& text, int family, net_endpoint* out) {
  net_endpoint e;
  e.family = family;
  if (inet_pton(family == k_win_inet6 ? AF_INET6 : AF_INET, text.c_str(), e.address.data()) != 1) return false;
  *out = e;
  return true;
}

bool parse_any_address(const std::string& text, net_endpoint* out) {
  return parse_address(text, k_win_inet, out) || parse_address(text, k_win_inet6, out);
}

std::string format_address(const net_endpoint& e) {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(e.family == k_win_inet6 ? AF_INET6 : AF_INET, e.address.data(), buffer, sizeof buffer)) return {};
  return buffer;
}

bool parse_endpoint(const std::string& text, std::uint16_t default_port, net_endpoint* out) {
  std::string host = text;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      port = text.substr(close + 2);
    }
  } else if (text.find(':') == text.rfind(':') && text.find(':') != std::string::npos) {
    host = text.substr(0, text.find(':'));
    port = text.substr(text.find(':') + 1);
  }
  net_endpoint e;
  if (!parse_any_address(host, &e)) return false;
  e.port = default_port;
  if (!port.empty()) {
    unsigned long value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 65535) return false;
    }
    e.port = static_cast<std::uint16_t>(value);
  }
  *out = e;
  return true;
}

long long host_socket_open(int family, int type, int protocol, bool non_blocking, int* error) {
  if (family != k_win_inet && family != k_win_inet6) {
    *error = 10047;
    return -1;
  }
  int host_type = type == 2 ? SOCK_DGRAM : type == 1 ? SOCK_STREAM : -1;
  if (host_type < 0) {
    *error = 10044;  // WSAESOCKTNOSUPPORT
    return -1;
  }
  host_type |= SOCK_CLOEXEC;
  if (non_blocking) host_type |= SOCK_NONBLOCK;
  const int fd = ::socket(family == k_win_inet6 ? AF_INET6 : AF_INET, host_type, protocol);
  if (fd < 0) {
    *error = winsock_error(errno);
    return -1;
  }
  return fd;
}

void host_socket_close(long long socket) {
  {
    std::lock_guard lock(g_peers_lock);
    peers().erase(socket);
  }
  ::close(static_cast<int>(socket));
}

bool host_socket_connect(long long socket, const net_endpoint& to, int* error) {
  net_endpoint target;
  bool mapped = false;
  if (!route_destination(to, &target, &mapped)) {
    *error = 10051;  // WSAENETUNREACH: nothing beyond the loopback and the mapped addresses
    return false;
  }
  sockaddr_storage address;
  const auto length = static_cast<socklen_t>(to_host_address(target, &address));
  const bool connected = ::connect(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&address), length) == 0;
  const int err = connected ? 0 : errno;
  if (!connected && err != EINPROGRESS) {
    *error = winsock_error(err);
    return false;
  }
  if (mapped) remember_peer(socket, to, target);
  if (!connected) {
    *error = 10036;  // WSAEINPROGRESS: the c-ares layer turns it back into EINPROGRESS
    return false;
  }
  return true;
}

long long host_socket_send(long long socket, const void* bytes, std::size_t count, const net_endpoint* to,
                           int* error) {
  ssize_t sent;
  if (to) {
    net_endpoint target;
    bool mapped = false;
    if (!route_destination(*to, &target, &mapped)) {
      *error = 10051;
      return -1;
    }
    if (mapped) remember_peer(socket, *to, target);
    sockaddr_storage address;
    const auto length = static_cast<socklen_t>(to_host_address(target, &address));
    sent = ::sendto(static_cast<int>(socket), bytes, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                    length);
  } else {
    sent = ::send(static_cast<int>(socket), bytes, count, MSG_NOSIGNAL);
  }
  if (sent < 0) {
    *error = winsock_error(errno);
    return -1;
  }
  return sent;
}

long long host_socket_receive(long long socket, void* bytes, std::size_t count, net_endpoint* from, int* error) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const ssize_t got = ::recvfrom(static_cast<int>(socket), bytes, count, 0, reinterpret_cast<sockaddr*>(&address),
                                 &length);
  if (got < 0) {
    *error = winsock_error(errno);
    return -1;
  }
  if (from) {
    net_endpoint actual;
    if (length > 0 && from_host_address(&address, &actual)) {
      *from = reported_peer(socket, actual);
    } else {
      *from = {};
    }
  }
  return got;
}

bool host_socket_bind(long long socket, const net_endpoint& at, int* error) {
  sockaddr_storage address;
  const auto length = static_cast<socklen_t>(to_host_address(at, &address));
  if (::bind(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    *error = winsock_error(errno);
    return false;
  }
  return true;
}

bool host_socket_listen(long long socket, int backlog, int* error) {
  if (::listen(static_cast<int>(socket), backlog) != 0) {
    *error = winsock_error(errno);
    return false;
  }
  return true;
}

long long host_socket_accept(long long socket, net_endpoint* from, int* error) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int fd;
  do {
    fd = ::accept4(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = winsock_error(errno);
    return -1;
  }
  if (from && !from_host_address(&address, from)) *from = {};
  return fd;
}

bool host_socket_name(long long socket, bool peer, net_endpoint* out, int* error) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd = static_cast<int>(socket);
  const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                          : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  net_endpoint actual;
  if (result != 0 || !from_host_address(&address, &actual)) {
    *error = result != 0 ? winsock_error(errno) : 10022;
    return false;
  }
  *out = peer ? reported_peer(socket, actual) : actual;
  return true;
}

bool host_socket_shutdown(long long socket, int how, int* error) {
  const int host_how = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  if (how < 0 || how > 2) {
    *error = 10022;
    return false;
  }
  if (::shutdown(static_cast<int>(socket), host_how) != 0) {
    *error = winsock_error(errno);
    return false;
  }
  return true;
}

bool host_socket_set_non_blocking(long long socket, bool non_blocking, int* error) {
  const int fd = static_cast<int>(socket);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) {
    *error = winsock_error(errno);
    return false;
  }
  return true;
}

long long host_socket_available(long long socket, int* error) {
  int count = 0;
  if (::ioctl(static_cast<int>(socket), FIONREAD, &count) != 0) {
    *error = winsock_error(errno);
    return -1;
  }
  return count;
}

int host_socket_poll(std::vector<poll_entry>& entries, long long machine_ms, int* error) {
  std::vector<pollfd> fds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = static_cast<int>(entries[i].socket);
    fds[i].events = static_cast<short>((entries[i].want_read ? POLLIN : 0) | (entries[i].want_write ? POLLOUT : 0));
  }
  int timeout_ms = -1;
  if (machine_ms >= 0) {
    const std::int64_t ns = real_ns_for_machine_ms(static_cast<std::uint64_t>(machine_ms));
    const std::int64_t ms = (ns + 999999) / 1000000;
    timeout_ms = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }
  int ready;
  do {
    ready = ::poll(fds.data(), fds.size(), timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    *error = winsock_error(errno);
    return -1;
  }
  int count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && entries[i].want_read;
    entries[i].writable = (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0 && entries[i].want_write;
    entries[i].failed = (fds[i].revents & (POLLERR | POLLNVAL)) != 0;
    if (entries[i].readable || entries[i].writable || entries[i].failed) ++count;
  }
  return count;
}

}  // namespace plx::platform::detail
