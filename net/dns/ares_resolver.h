// The c-ares back-end of the download layer's resolver: asynchronous lookups on the caller's thread, asked of
// the custom DNS servers when there are any (else the machine's). Log tag "Ares".
//
// Threading: one thread adds hosts and resolves; completions run inside Resolve on that thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/dns/ares_channel.h"
#include "net/dns/dns_resolver_base.h"

namespace plx::downloader {

class AresDnsResolver : public DnsResolverBase {
 public:
  // A ready back-end, or none after "Unable to initialize the library" was logged.
  static std::shared_ptr<AresDnsResolver> Create(const std::vector<std::string>& servers);
  ~AresDnsResolver() override;

  // 13000..13024 give c-ares's text of the status; other codes the system's.
  std::string ErrorText(std::uint32_t code) const override;
  void AddHosts(const std::string& host, int family) override;
  const HostAddresses& Resolve(std::uint32_t budget_ms) override;

 private:
  explicit AresDnsResolver(std::vector<std::string> servers) : DnsResolverBase(std::move(servers)) {}
  struct Request;
  static void OnHost(void* context, int status, const std::vector<std::vector<std::uint8_t>>& addresses);
  void Query(const std::string& host, int socket_family);

  int winsock_ = -1;
  int library_ = -1;
  std::unique_ptr<AresChannel> channel_;
  std::string suffix_;
};

}  // namespace plx::downloader
