// The GetAddrInfoW back-end (see system_resolver.h).
#include "net/dns/system_resolver.h"

#include <atomic>
#include <mutex>

#include "base/log/front_end.h"
#include "net/transport/ip_address.h"
#include "platform/network/network.h"
#include "platform/base/wide.h"

namespace plx::downloader {

namespace {

log::LogSite site(int line) { return log::LogSite("AddrInfo", "2B96D4F0", line); }

constexpr std::uint32_t k_wait_timeout = 258;
std::atomic<int> g_running{0};

}  // namespace

// Shared by the back-end and its thread; the thread's own reference keeps it alive after a give-up.
struct SystemDnsResolver::Worker {
  std::string host;
  int family;
  std::mutex lock;
  SystemDnsResolver* owner;  // none once given up
};

int SystemDnsResolver::RunningWorkers() { return g_running.load(); }

int SystemDnsResolver::Start() {
  WSADATA data;
  winsock_ = WSAStartup(0x0101, &data);
  return winsock_;
}

SystemDnsResolver::~SystemDnsResolver() {
  GiveUpWorkers();
  if (winsock_ == 0) WSACleanup();
}

void SystemDnsResolver::AddHosts(const std::string& host, int family) {
  if (family == HostFamilyBoth || family == HostFamilyIPv4) Spawn(host, AF_INET);
  if (family == HostFamilyBoth || family == HostFamilyIPv6) Spawn(host, AF_INET6);
}

void SystemDnsResolver::Spawn(const std::string& host, int socket_family) {
  auto worker = std::make_shared<Worker>();
  worker->host = host;
  worker->family = socket_family;
  worker->owner = this;
  auto* reference = new std::shared_ptr<Worker>(worker);
  ++g_running;
  HANDLE thread = CreateThread(nullptr, 0, &SystemDnsResolver::Run, reference, 0, nullptr);
  if (!thread) {
    --g_running;
    delete reference;
    return;
  }
  workers_.emplace_back(worker, thread);
}

DWORD WINAPI SystemDnsResolver::Run(LPVOID parameter) {
  if (!parameter) return 87;
  std::unique_ptr<std::shared_ptr<Worker>> reference(static_cast<std::shared_ptr<Worker>*>(parameter));
  Worker& w = **reference;
  ADDRINFOW hints{};
  hints.ai_family = w.family;
  PADDRINFOW result = nullptr;
  const int status = GetAddrInfoW(platform::from_utf8(w.host).c_str(), nullptr, &hints, &result);
  {
    std::lock_guard guard(w.lock);
    SystemDnsResolver* owner = w.owner;
    if (owner && status != 0 && !(w.family != AF_INET && status == WSANO_DATA)) {
      const auto code = static_cast<std::uint32_t>(status);
      if (w.family == AF_INET) {
        log::Error(site(__LINE__), "Unable to resolve '{}' into {} ({}, {})", w.host, FamilyText(w.family), code,
                   owner->ErrorText(code));
      } else {
        log::Warning(site(__LINE__), "Unable to resolve '{}' into {} ({}, {})", w.host, FamilyText(w.family), code,
                     owner->ErrorText(code));
      }
    }
    for (PADDRINFOW a = status == 0 && owner ? result : nullptr; a; a = a->ai_next) {
      std::vector<std::uint8_t> bytes;
      if (a->ai_family == AF_INET && a->ai_addr) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
        bytes.assign(b, b + 4);
      } else if (a->ai_family == AF_INET6 && a->ai_addr) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin6_addr);
        bytes.assign(b, b + 16);
      } else {
        continue;
      }
      log::Info(site(__LINE__), "'{}' domain was resolved into [{}]", w.host, IpAddress(bytes).ToString());
      owner->Insert(w.host, std::move(bytes));
    }
  }
  if (result) FreeAddrInfoW(result);
  reference.reset();
  --g_running;
  return static_cast<DWORD>(status);
}

void SystemDnsResolver::GiveUpWorkers() {
  for (auto& [worker, handle] : workers_) {
    {
      std::lock_guard guard(worker->lock);
      worker->owner = nullptr;
    }
    CloseHandle(handle);
  }
  workers_.clear();
}

const HostAddresses& SystemDnsResolver::Resolve(std::uint32_t budget_ms) {
  if (!workers_.empty()) {
    std::vector<HANDLE> handles;
    for (const auto& w : workers_) handles.push_back(w.second);
    const DWORD wait = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, budget_ms);
    if (wait == WAIT_TIMEOUT) {
      log::Warning(site(__LINE__), "Unable to resolve hosts after {} ms ({}, {})", budget_ms, k_wait_timeout,
                   ErrorText(k_wait_timeout));
    }
  }
  // Workers that ended have inserted all they found; the others may insert nothing from now on.
  GiveUpWorkers();
  return results_;
}

}  // namespace plx::downloader
