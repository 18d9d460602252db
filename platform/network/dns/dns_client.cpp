// c-ares on the machine's sockets: the machine's DNS client and the channels it lends (see ares_sockets.h and
// detail/dns_client.h).
#include <ares.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/network/sockets/ares_sockets.h"
#include "platform/network/detail/dns_client.h"
#include "platform/network/detail/network_config.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

namespace {

constexpr std::chrono::milliseconds k_min_real_timeout{1500};

int errno_of(int winsock) {
  switch (winsock) {
    case 10035: return EAGAIN;
    case 10036: return EINPROGRESS;
    case 10061: return ECONNREFUSED;
    case 10054: return ECONNRESET;
    case 10060: return ETIMEDOUT;
    case 10047: return EAFNOSUPPORT;
    case 10038: return EBADF;
    default: return EINVAL;
  }
}

bool endpoint_of(const sockaddr* address, ares_socklen_t length, net_endpoint* out) {
  *out = {};
  if (address->sa_family == AF_INET && length >= static_cast<ares_socklen_t>(sizeof(sockaddr_in))) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(address);
    out->family = 2;
    out->port = ntohs(a->sin_port);
    std::memcpy(out->address.data(), &a->sin_addr, 4);
    return true;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<ares_socklen_t>(sizeof(sockaddr_in6))) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
    out->family = 23;
    out->port = ntohs(a->sin6_port);
    std::memcpy(out->address.data(), &a->sin6_addr, 16);
    return true;
  }
  return false;
}

ares_socket_t machine_socket(int family, int type, int protocol, void*) {
  int error = 0;
  const long long s = host_socket_open(family == AF_INET6 ? 23 : family == AF_INET ? 2 : -1,
                                       (type & 0xF) == SOCK_DGRAM ? 2 : 1, protocol, true, &error);
  if (s < 0) errno = errno_of(error);
  return s < 0 ? ARES_SOCKET_BAD : static_cast<ares_socket_t>(s);
}

int machine_close(ares_socket_t s, void*) {
  host_socket_close(s);
  return 0;
}

int machine_connect(ares_socket_t s, const sockaddr* address, ares_socklen_t length, void*) {
  net_endpoint to;
  if (!endpoint_of(address, length, &to)) {
    errno = EAFNOSUPPORT;
    return -1;
  }
  int error = 0;
  if (host_socket_connect(s, to, &error)) return 0;
  errno = errno_of(error);
  return -1;
}

ares_ssize_t machine_recvfrom(ares_socket_t s, void* bytes, size_t count, int, sockaddr* from,
                              ares_socklen_t* from_length, void*) {
  int error = 0;
  net_endpoint source;
  const long long got = host_socket_receive(s, bytes, count, &source, &error);
  if (got < 0) {
    errno = errno_of(error);
    return -1;
  }
  if (from && from_length) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (source.family == 23) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&address);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(source.port);
      std::memcpy(&a->sin6_addr, source.address.data(), 16);
      length = sizeof *a;
    } else if (source.family == 2) {
      auto* a = reinterpret_cast<sockaddr_in*>(&address);
      a->sin_family = AF_INET;
      a->sin_port = htons(source.port);
      std::memcpy(&a->sin_addr, source.address.data(), 4);
      length = sizeof *a;
    }
    const socklen_t room = *from_length < length ? *from_length : length;
    std::memcpy(from, &address, room);
    *from_length = length;
  }
  return got;
}

ares_ssize_t machine_sendv(ares_socket_t s, const iovec* parts, int count, void*) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
  int error = 0;
  const long long sent = host_socket_send(s, bytes.data(), bytes.size(), nullptr, &error);
  if (sent < 0) errno = errno_of(error);
  return sent;
}

const ares_socket_functions k_machine_sockets = {machine_socket, machine_close, machine_connect, machine_recvfrom,
                                                 machine_sendv};

std::once_flag g_library_once;

int init_channel(ares_channel* channel) {
  std::call_once(g_library_once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
  ares_options options{};
  char lookups[] = "b";
  // NOCHECKRESP: a server failure is the answer, not a reason to stay silent.
  options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES | ARES_FLAG_NOCHECKRESP;
  options.nservers = 0;
  options.servers = nullptr;
  options.ndomains = 0;
  options.domains = nullptr;
  options.lookups = lookups;
  options.nsort = 0;
  options.sortlist = nullptr;
  const int mask = ARES_OPT_FLAGS | ARES_OPT_SERVERS | ARES_OPT_DOMAINS | ARES_OPT_LOOKUPS | ARES_OPT_SORTLIST;
  const int status = ares_init_options(channel, &options, mask);
  if (status != ARES_SUCCESS) return status;
  ares_set_socket_functions(*channel, &k_machine_sockets, nullptr);
  return ARES_SUCCESS;
}

int set_servers(ares_channel channel, const std::vector<net_endpoint>& servers) {
  std::vector<ares_addr_port_node> nodes(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    ares_addr_port_node& n = nodes[i];
    n.next = i + 1 < servers.size() ? &nodes[i + 1] : nullptr;
    n.family = servers[i].family == 23 ? AF_INET6 : AF_INET;
    std::memcpy(&n.addr, servers[i].address.data(), servers[i].address_size());
    n.udp_port = servers[i].port;
    n.tcp_port = servers[i].port;
  }
  return ares_set_servers_ports(channel, nodes.empty() ? nullptr : nodes.data());
}

struct query_state {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::uint8_t> answer;
};

void on_answer(void* arg, int status, int, unsigned char* bytes, int length) {
  auto* state = static_cast<query_state*>(arg);
  state->done = true;
  state->status = status;
  if (bytes && length > 0) state->answer.assign(bytes, bytes + length);
}

std::uint32_t windows_status(int ares_status) {
  switch (ares_status) {
    case ARES_SUCCESS: return 0;
    case ARES_ENOTFOUND: return 9003;
    case ARES_ESERVFAIL: case ARES_EREFUSED: return 9002;
    case ARES_ENODATA: return 9501;
    case ARES_EBADRESP: case ARES_EFORMERR: return 9502;
    case ARES_ECANCELLED: case ARES_EDESTRUCTION: return 1223;
    default: return 1460;
  }
}

}  // namespace

dns_outcome dns_query(const std::string& name, std::uint16_t type, const std::vector<net_endpoint>& servers,
                      std::uint32_t machine_timeout_ms, const std::atomic<bool>* cancelled) {
  dns_outcome outcome;
  if (servers.empty()) {
    outcome.status = 9003;
    return outcome;
  }
  ares_channel channel = nullptr;
  if (init_channel(&channel) != ARES_SUCCESS || set_servers(channel, servers) != ARES_SUCCESS) {
    if (channel) ares_destroy(channel);
    outcome.status = 1460;
    return outcome;
  }
  query_state state;
  ares_query(channel, name.c_str(), 1 /* C_IN */, type, on_answer, &state);
  // The time-out is machine time, but never less than a real moment: a server's answer crosses a real
  // network, which a scaled machine clock does not make faster.
  const double scale = current_machine().profile().time_scale > 0 ? current_machine().profile().time_scale : 1;
  const auto real_limit = std::max(std::chrono::milliseconds(static_cast<long long>(machine_timeout_ms / scale)),
                                   k_min_real_timeout);
  const auto deadline = std::chrono::steady_clock::now() + real_limit;
  bool timed_out = false;
  // Short real slices keep a cancellation prompt without a wake-up channel of its own.
  constexpr std::chrono::milliseconds k_slice{20};
  while (!state.done) {
    if (cancelled && cancelled->load()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    std::vector<poll_entry> entries;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      const bool r = ARES_GETSOCK_READABLE(bits, i);
      const bool w = ARES_GETSOCK_WRITABLE(bits, i);
      if (!r && !w) continue;
      poll_entry e;
      e.socket = sockets[i];
      e.want_read = r;
      e.want_write = w;
      entries.push_back(e);
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
    timeval next{};
    if (ares_timeout(channel, nullptr, &next)) {
      wait = std::min(wait, std::chrono::milliseconds(next.tv_sec * 1000LL + next.tv_usec / 1000 + 1));
    }
    if (cancelled) wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(k_slice));
    // The poll takes machine time.
    const long long wait_ms = static_cast<long long>(static_cast<double>(wait.count()) * scale);
    int error = 0;
    if (host_socket_poll(entries, wait_ms, &error) < 0) {
      timed_out = true;
      break;
    }
    fd_set read_set, write_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    for (const poll_entry& e : entries) {
      if (e.readable || e.failed) FD_SET(static_cast<int>(e.socket), &read_set);
      if (e.writable) FD_SET(static_cast<int>(e.socket), &write_set);
    }
    ares_process(channel, &read_set, &write_set);
  }
  if (!state.done) ares_cancel(channel);
  ares_destroy(channel);
  if (timed_out && (!state.done || state.status == ARES_ECANCELLED)) {
    outcome.status = 1460;
    return outcome;
  }
  if (!state.done || (cancelled && cancelled->load() && state.status == ARES_ECANCELLED)) {
    outcome.status = 1223;
    return outcome;
  }
  outcome.status = windows_status(state.status);
  if (outcome.status == 0) {
    auto parsed = parse_dns_message(state.answer.data(), state.answer.size());
    if (!parsed) {
      outcome.status = 9502;
    } else {
      outcome.message = std::move(*parsed);
    }
  }
  return outcome;
}

}  // namespace plx::platform::detail

namespace plx::platform {

int init_machine_ares_channel(ares_channeldata** channel) {
  const int status = detail::init_channel(channel);
  if (status != ARES_SUCCESS) return status;
  return detail::set_servers(*channel, detail::machine_dns_servers());
}

}  // namespace plx::platform
