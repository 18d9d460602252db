// The DnsQueryEx back-end of the download layer's resolver (Windows 8 and later): asynchronous queries of the
// custom DNS servers (else the machine's), following CNAME chains itself; the addresses are stored under the
// queried name. Log tag "dnsqueryex". A query that completes after its back-end is gone returns at once.
//
// Threading: one thread adds hosts and resolves; completions run on threads of the DNS client and insert under
// the back-end's lock.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/dns/dns_resolver_base.h"
#include "platform/network/network.h"

namespace plx::downloader {

class SystemDnsExResolver : public DnsResolverBase {
 public:
  // A ready back-end, or none with the failure code as the thread's last error (0 on success).
  static std::shared_ptr<SystemDnsExResolver> Create(const std::vector<std::string>& servers);
  ~SystemDnsExResolver() override;

  void AddHosts(const std::string& host, int family) override;
  const HostAddresses& Resolve(std::uint32_t budget_ms) override;

 private:
  struct Pending;
  using QueryEx = DNS_STATUS(WINAPI*)(PDNS_QUERY_REQUEST, PDNS_QUERY_RESULT, PDNS_QUERY_CANCEL);
  using CancelQuery = DNS_STATUS(WINAPI*)(PDNS_QUERY_CANCEL);
  using RecordListFree = void(WINAPI*)(PDNS_RECORD, DNS_FREE_TYPE);

  explicit SystemDnsExResolver(std::vector<std::string> servers) : DnsResolverBase(std::move(servers)) {}
  static void WINAPI callback(PVOID context, PDNS_QUERY_RESULT result);
  void resolve(const std::wstring& wide_host, const std::string& host, WORD type, int socket_family);
  // Whether an address was reached from `name`; `seen` ends CNAME loops.
  bool FollowName(const std::string& host, const std::wstring& name,
                  const std::multimap<std::wstring, const DNS_RECORDW*>& table, std::vector<std::wstring>& seen,
                  int family);

  HMODULE dnsapi_ = nullptr;
  QueryEx query_ = nullptr;
  CancelQuery cancel_ = nullptr;
  RecordListFree free_ = nullptr;
  std::vector<std::uint8_t> server_array_;  // a DNS_ADDR_ARRAY, or empty
  std::string suffix_;
  std::list<std::shared_ptr<Pending>> pending_;
};

}  // namespace plx::downloader
