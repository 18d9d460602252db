// The c-ares wrapper (see ares_channel.h). The only source of the resolvers that sees the host's socket
// definitions, through ares.h.
#include "net/dns/ares_channel.h"

#include <ares.h>
#include <netdb.h>  // struct hostent of the c-ares completion; nothing of the host resolver is called

#include <cstring>

#include "platform/network/sockets/ares_sockets.h"

namespace plx::downloader {

namespace {

ares_channel of(void* channel) { return static_cast<ares_channel>(channel); }

struct lookup {
  AresChannel::Completion completion;
  void* context;
};

void on_host(void* arg, int status, int, hostent* entry) {
  auto* l = static_cast<lookup*>(arg);
  std::vector<std::vector<std::uint8_t>> addresses;
  if (status == ARES_SUCCESS && entry && entry->h_addr_list) {
    const int length = entry->h_length;
    for (char** a = entry->h_addr_list; *a; ++a) {
      if (length == 4 || length == 16) {
        addresses.emplace_back(reinterpret_cast<const std::uint8_t*>(*a),
                               reinterpret_cast<const std::uint8_t*>(*a) + length);
      }
    }
  }
  const lookup copy = *l;
  delete l;
  copy.completion(copy.context, status, addresses);
}

}  // namespace

int AresChannel::LibraryInit() { return ares_library_init(ARES_LIB_INIT_WIN32); }
void AresChannel::LibraryCleanup() { ares_library_cleanup(); }
const char* AresChannel::StatusText(int status) { return ares_strerror(status); }

int AresChannel::Create(std::unique_ptr<AresChannel>* channel) {
  std::unique_ptr<AresChannel> made(new AresChannel);
  ares_channel handle = nullptr;
  const int status = platform::init_machine_ares_channel(&handle);
  if (status != ARES_SUCCESS) {
    if (handle) ares_destroy(handle);
    return status;
  }
  made->channel_ = handle;
  *channel = std::move(made);
  return ARES_SUCCESS;
}

AresChannel::~AresChannel() {
  if (channel_) {
    ares_cancel(of(channel_));
    ares_destroy(of(channel_));
  }
}

int AresChannel::SetServers(const std::vector<std::vector<std::uint8_t>>& servers) {
  std::vector<ares_addr_node> nodes;
  for (const auto& s : servers) {
    if (s.size() != 4 && s.size() != 16) continue;
    ares_addr_node n{};
    n.family = s.size() == 4 ? AF_INET : AF_INET6;
    std::memcpy(&n.addr, s.data(), s.size());
    nodes.push_back(n);
  }
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
  return ares_set_servers(of(channel_), nodes.empty() ? nullptr : nodes.data());
}

void AresChannel::GetHostByName(const std::string& host, int socket_family, Completion completion, void* context) {
  ares_gethostbyname(of(channel_), host.c_str(), socket_family == 23 ? AF_INET6 : AF_INET, on_host,
                     new lookup{completion, context});
}

std::vector<AresChannel::Socket> AresChannel::Sockets() {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  const int bits = ares_getsock(of(channel_), sockets, ARES_GETSOCK_MAXNUM);
  std::vector<Socket> out;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    const bool r = ARES_GETSOCK_READABLE(bits, i);
    const bool w = ARES_GETSOCK_WRITABLE(bits, i);
    if (r || w) out.push_back({static_cast<std::uintptr_t>(sockets[i]), r, w});
  }
  return out;
}

long long AresChannel::TimeoutUs(long long cap_us) {
  timeval cap{static_cast<time_t>(cap_us / 1000000), static_cast<suseconds_t>(cap_us % 1000000)};
  timeval chosen{};
  const timeval* t = ares_timeout(of(channel_), &cap, &chosen);
  return t->tv_sec * 1000000LL + t->tv_usec;
}

void AresChannel::Process(const std::vector<std::uintptr_t>& readable, const std::vector<std::uintptr_t>& writable) {
  fd_set r, w;
  FD_ZERO(&r);
  FD_ZERO(&w);
  for (auto s : readable) FD_SET(static_cast<int>(s), &r);
  for (auto s : writable) FD_SET(static_cast<int>(s), &w);
  ares_process(of(channel_), &r, &w);
}

void AresChannel::Cancel() { ares_cancel(of(channel_)); }

}  // namespace plx::downloader
