// The c-ares back-end (see ares_resolver.h).
#include "net/dns/ares_resolver.h"

#include <new>

#include "base/log/front_end.h"
#include "net/transport/ip_address.h"
#include "platform/network/network.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

log::LogSite site(int line) { return log::LogSite("Ares", "7C41E0B3", line); }

constexpr std::uint32_t k_ares_base = 13000;
constexpr std::uint32_t k_wait_timeout = 258;

}  // namespace

struct AresDnsResolver::Request {
  std::string host;
  AresDnsResolver* owner;
  int family;
};

std::shared_ptr<AresDnsResolver> AresDnsResolver::Create(const std::vector<std::string>& servers) {
  std::shared_ptr<AresDnsResolver> r(new AresDnsResolver(servers));
  WSADATA data;
  r->winsock_ = WSAStartup(0x0101, &data);
  int channel_status = 0;
  if (r->winsock_ == 0) {
    r->library_ = AresChannel::LibraryInit();
    if (r->library_ == 0) channel_status = AresChannel::Create(&r->channel_);
  }
  if (r->winsock_ == 0 && r->library_ == 0 && channel_status == 0 && !servers.empty()) {
    std::vector<std::vector<std::uint8_t>> nodes;
    for (const std::string& s : servers) {
      IpAddress a;
      if (a.FromString(s) && a.valid()) nodes.push_back(a.bytes());
    }
    r->suffix_ = r->ServerSuffix();
    channel_status = r->channel_->SetServers(nodes);
  }
  if (r->winsock_ == 0 && r->library_ == 0 && channel_status == 0) return r;
  std::uint32_t code;
  if (r->winsock_ == 0 && r->library_ != 0) {
    code = k_ares_base + static_cast<std::uint32_t>(r->library_);
  } else if (r->winsock_ == 0) {
    code = k_ares_base + static_cast<std::uint32_t>(channel_status);
  } else {
    code = static_cast<std::uint32_t>(r->winsock_);
  }
  log::Fatal(site(__LINE__), "Unable to initialize the library ({}, {})", code, r->ErrorText(code));
  return nullptr;
}

AresDnsResolver::~AresDnsResolver() {
  channel_.reset();
  if (library_ == 0) AresChannel::LibraryCleanup();
  if (winsock_ == 0) WSACleanup();
}

std::string AresDnsResolver::ErrorText(std::uint32_t code) const {
  if (code >= k_ares_base && code <= k_ares_base + 24) return AresChannel::StatusText(static_cast<int>(code - k_ares_base));
  return DnsResolverBase::ErrorText(code);
}

void AresDnsResolver::Query(const std::string& host, int socket_family) {
  Request* request = new (std::nothrow) Request{host, this, socket_family};
  if (!request) {
    log::Fatal(site(__LINE__), "Unable to allocate the memory during resolving");
    return;
  }
  channel_->GetHostByName(host, socket_family, &AresDnsResolver::OnHost, request);
}

void AresDnsResolver::AddHosts(const std::string& host, int family) {
  if (family == HostFamilyBoth || family == HostFamilyIPv4) Query(host, AF_INET);
  if (family == HostFamilyBoth || family == HostFamilyIPv6) Query(host, AF_INET6);
}

void AresDnsResolver::OnHost(void* context, int status, const std::vector<std::vector<std::uint8_t>>& addresses) {
  std::unique_ptr<Request> request(static_cast<Request*>(context));
  AresDnsResolver* self = request->owner;
  if (status == 0) {
    for (const auto& bytes : addresses) {
      const std::string text = IpAddress(bytes).ToString();
      IpAddress back;
      if (!back.FromString(text) || !back.valid()) continue;
      std::lock_guard guard(self->lock_);
      log::Info(site(__LINE__), "'{}' domain was resolved into [{}]{}", request->host, text, self->suffix_);
      self->results_[request->host].insert(back.bytes());
    }
    return;
  }
  if (status == AresChannel::kCancelled) return;
  if (status == AresChannel::kNoData && request->family == AF_INET6) return;
  const std::uint32_t code = k_ares_base + static_cast<std::uint32_t>(status);
  log::Warning(site(__LINE__), "Unable to resolve '{}' into {}{} ({}, {})", request->host, FamilyText(request->family),
               self->suffix_, code, self->ErrorText(code));
}

const HostAddresses& AresDnsResolver::Resolve(std::uint32_t budget_ms) {
  const ULONGLONG start = GetTickCount64();
  const long long whole_us = static_cast<long long>(budget_ms) * 1000;
  long long cap_us = whole_us;
  ULONGLONG elapsed = 0;
  for (;;) {
    const std::vector<AresChannel::Socket> sockets = channel_->Sockets();
    if (sockets.empty()) return results_;
    fd_set read_set, write_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    for (const auto& s : sockets) {
      if (s.read) FD_SET(static_cast<SOCKET>(s.socket), &read_set);
      if (s.write) FD_SET(static_cast<SOCKET>(s.socket), &write_set);
    }
    const long long wait_us = channel_->TimeoutUs(cap_us);
    timeval wait{static_cast<long>(wait_us / 1000000), static_cast<long>(wait_us % 1000000)};
    select(0, &read_set, &write_set, nullptr, &wait);
    std::vector<std::uintptr_t> readable, writable;
    for (const auto& s : sockets) {
      if (s.read && FD_ISSET(static_cast<SOCKET>(s.socket), &read_set)) readable.push_back(s.socket);
      if (s.write && FD_ISSET(static_cast<SOCKET>(s.socket), &write_set)) writable.push_back(s.socket);
    }
    channel_->Process(readable, writable);
    elapsed = GetTickCount64() - start;
    if (elapsed > budget_ms) break;
    cap_us = whole_us;
  }
  channel_->Cancel();
  log::Warning(site(__LINE__), "Unable to resolve hosts after {} ms ({}, {})", elapsed, k_wait_timeout,
               ErrorText(k_wait_timeout));
  return results_;
}

}  // namespace plx::downloader
