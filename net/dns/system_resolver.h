// The GetAddrInfoW back-end of the download layer's resolver (for Windows before 8): one worker thread per host
// and family, always with the machine's own configuration. Log tag "AddrInfo". A worker still inside the system
// resolver when the budget ends is given up: it keeps its own context, and nothing of it reaches the result
// map after Resolve returned, nor touches the back-end after it is released.
//
// Threading: one thread adds hosts and resolves; workers insert under the back-end's lock.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/dns/dns_resolver_base.h"
#include "platform/windows.h"

namespace plx::downloader {

class SystemDnsResolver : public DnsResolverBase {
 public:
  SystemDnsResolver() : DnsResolverBase({}) {}
  ~SystemDnsResolver() override;

  // WSAStartup 1.1; its result (0 when started).
  int Start();
  void AddHosts(const std::string& host, int family) override;
  const HostAddresses& Resolve(std::uint32_t budget_ms) override;

  // Workers of every back-end of the process that have not ended yet, given up ones included.
  static int RunningWorkers();

 private:
  struct Worker;
  static DWORD WINAPI Run(LPVOID parameter);
  void Spawn(const std::string& host, int socket_family);
  void GiveUpWorkers();

  int winsock_ = -1;
  std::vector<std::pair<std::shared_ptr<Worker>, HANDLE>> workers_;
};

}  // namespace plx::downloader
