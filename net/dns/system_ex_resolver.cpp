// The DnsQueryEx back-end (see system_ex_resolver.h).
#include "net/dns/system_ex_resolver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/log/front_end.h"
#include "net/transport/ip_address.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

log::LogSite site(int line) { return log::LogSite("dnsqueryex", "E3A95C28", line); }

constexpr DNS_STATUS k_cancelled = 1223;
constexpr DWORD k_not_enough_memory = 8;
constexpr std::uint32_t k_release_budget_ms = 60000;

template <typename Function>
Function entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

// One query: shared by the back-end's list and the completion, which holds its own reference, so that a
// completion after the back-end is gone finds its record and the owner none.
struct SystemDnsExResolver::Pending {
  DNS_QUERY_CANCEL cancel{};
  DNS_QUERY_REQUEST request{};
  DNS_QUERY_RESULT result{};
  std::atomic<bool> done{false};
  std::mutex lock;  // guards owner against the completion
  SystemDnsExResolver* owner = nullptr;
  std::string host;
  std::wstring wide_host;
  int family = 0;
};

std::shared_ptr<SystemDnsExResolver> SystemDnsExResolver::Create(const std::vector<std::string>& servers) {
  std::shared_ptr<SystemDnsExResolver> r(new SystemDnsExResolver(servers));
  DWORD code = 0;
  r->dnsapi_ = LoadLibraryW(L"Dnsapi");
  if (!r->dnsapi_) code = GetLastError();
  if (!code && !(r->query_ = entry<QueryEx>(r->dnsapi_, "DnsQueryEx"))) code = GetLastError();
  if (!code && !(r->cancel_ = entry<CancelQuery>(r->dnsapi_, "DnsCancelQuery")))
    code = GetLastError();
  if (!code && !(r->free_ = entry<RecordListFree>(r->dnsapi_, "DnsRecordListFree")))
    code = GetLastError();
  if (!code && !servers.empty()) {
    try {
      const std::size_t size = sizeof(DNS_ADDR_ARRAY) + (servers.size() - 1) * sizeof(DNS_ADDR);
      r->server_array_.assign(size, 0);
      auto* array = reinterpret_cast<DNS_ADDR_ARRAY*>(r->server_array_.data());
      array->MaxCount = array->AddrCount = static_cast<DWORD>(servers.size());
      array->Family = AF_INET;
      for (std::size_t i = 0; i < servers.size(); ++i) {
        IpAddress a;
        if (!a.FromString(servers[i])) continue;  // stays all zero
        if (a.bytes().size() == 4) {
          sockaddr_in in{};
          in.sin_family = AF_INET;
          std::memcpy(&in.sin_addr, a.bytes().data(), 4);
          std::memcpy(array->AddrArray[i].MaxSa, &in, sizeof in);
        } else if (a.bytes().size() == 16) {
          sockaddr_in6 in{};
          in.sin6_family = AF_INET6;
          std::memcpy(&in.sin6_addr, a.bytes().data(), 16);
          std::memcpy(array->AddrArray[i].MaxSa, &in, sizeof in);
        }
      }
      r->suffix_ = r->ServerSuffix();
    } catch (const std::bad_alloc&) {
      code = k_not_enough_memory;
    }
  }
  if (code) {
    log::Error(site(__LINE__), "Unable to initialize the library ({}, {})", code, r->ErrorText(code));
    r.reset();
    SetLastError(code);
    return nullptr;
  }
  SetLastError(0);
  return r;
}

SystemDnsExResolver::~SystemDnsExResolver() {
  if (query_) Resolve(k_release_budget_ms);
  std::list<std::shared_ptr<Pending>> left;
  {
    std::lock_guard guard(lock_);
    left.swap(pending_);
  }
  // A completion holds its record's lock while it inserts (and so takes the back-end's lock after it).
  for (auto& p : left) {
    std::lock_guard record(p->lock);
    p->owner = nullptr;
  }
  if (dnsapi_) FreeLibrary(dnsapi_);
}

void SystemDnsExResolver::AddHosts(const std::string& host, int family) {
  const std::wstring wide = platform::from_utf8(host);
  if (family == HostFamilyBoth || family == HostFamilyIPv4) resolve(wide, host, DNS_TYPE_A, AF_INET);
  if (family == HostFamilyBoth || family == HostFamilyIPv6) resolve(wide, host, DNS_TYPE_AAAA, AF_INET6);
}

void SystemDnsExResolver::resolve(const std::wstring& wide_host, const std::string& host, WORD type,
                                  int socket_family) {
  auto p = std::make_shared<Pending>();
  p->owner = this;
  p->host = host;
  p->wide_host = wide_host;
  p->family = socket_family;
  p->result.Version = DNS_QUERY_RESULTS_VERSION1;
  p->request.Version = DNS_QUERY_REQUEST_VERSION1;
  p->request.QueryName = p->wide_host.c_str();
  p->request.QueryType = type;
  p->request.QueryOptions = DNS_QUERY_STANDARD;
  p->request.pDnsServerList =
      server_array_.empty() ? nullptr : reinterpret_cast<DNS_ADDR_ARRAY*>(server_array_.data());
  p->request.InterfaceIndex = 0;
  p->request.pQueryCompletionCallback = &SystemDnsExResolver::callback;
  auto* reference = new std::shared_ptr<Pending>(p);
  p->request.pQueryContext = reference;
  std::lock_guard guard(lock_);  // a completion must not find the record before it is listed
  const DNS_STATUS status = query_(&p->request, &p->result, &p->cancel);
  if (status == DNS_REQUEST_PENDING) {
    pending_.push_back(p);
    return;
  }
  delete reference;
  if (p->result.pQueryRecords) free_(p->result.pQueryRecords, DnsFreeRecordList);
  log::Warning(site(__LINE__), "SystemDnsExResolver::resolve failed with status : '{}'", status);
}

void WINAPI SystemDnsExResolver::callback(PVOID context, PDNS_QUERY_RESULT result) {
  if (!context) return;
  std::unique_ptr<std::shared_ptr<Pending>> reference(static_cast<std::shared_ptr<Pending>*>(context));
  Pending& p = **reference;
  {
    std::lock_guard record(p.lock);
    SystemDnsExResolver* self = p.owner;
    if (!self) {
      if (result && result->pQueryRecords) DnsRecordListFree(result->pQueryRecords, DnsFreeRecordList);
      return;
    }
    const char* family = FamilyText(p.family);
    if (result->QueryStatus != 0) {
      if (result->QueryStatus != k_cancelled) {
        const auto code = static_cast<std::uint32_t>(result->QueryStatus);
        log::Warning(site(__LINE__), "Unable to resolve '{}' into {}{} ({}, {})", p.host, family, self->suffix_, code,
                     self->ErrorText(code));
      }
    } else {
      if (!result->pQueryRecords) {
        log::Warning(site(__LINE__), "Unable to resolve '{}' into {}{} (returned empty records)", p.host, family,
                     self->suffix_);
      } else {
        std::multimap<std::wstring, const DNS_RECORDW*> table;
        for (const DNS_RECORDW* r = result->pQueryRecords; r; r = r->pNext) {
          if (r->pName && (r->wType == DNS_TYPE_A || r->wType == DNS_TYPE_AAAA || r->wType == DNS_TYPE_CNAME))
            table.emplace(r->pName, r);
        }
        if (table.count(p.wide_host)) {
          std::vector<std::wstring> seen;
          if (!self->FollowName(p.host, p.wide_host, table, seen, p.family)) {
            log::Warning(site(__LINE__), "Unable to resolve '{}' into {}{} unable to find any IP record)", p.host,
                         family, self->suffix_);
          }
        }
      }
      self->free_(result->pQueryRecords, DnsFreeRecordList);
    }
  }
  p.done = true;
}

bool SystemDnsExResolver::FollowName(const std::string& host, const std::wstring& name,
                                     const std::multimap<std::wstring, const DNS_RECORDW*>& table,
                                     std::vector<std::wstring>& seen, int family) {
  if (std::find(seen.begin(), seen.end(), name) != seen.end()) return false;
  seen.push_back(name);
  bool found = false;
  const std::string narrow = platform::to_utf8(name);
  auto [from, to] = table.equal_range(name);
  for (auto it = from; it != to; ++it) {
    const DNS_RECORDW* r = it->second;
    if (r->wType == DNS_TYPE_CNAME) {
      const std::wstring alias = r->Data.CNAME.pNameHost ? r->Data.CNAME.pNameHost : L"";
      log::Debug(site(__LINE__), "Found a new CNAME record for domain '{}', pointing to alias:'{}'", narrow,
                 platform::to_utf8(alias));
      found = FollowName(host, alias, table, seen, family) || found;
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (r->wType == DNS_TYPE_A) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(&r->Data.A.IpAddress);
      bytes.assign(b, b + 4);
    } else {
      bytes.assign(r->Data.AAAA.Ip6Address.IP6Byte, r->Data.AAAA.Ip6Address.IP6Byte + 16);
    }
    log::Info(site(__LINE__), "'{}' (originaly '{}') domain was resolved into [{}]{}", narrow, host,
              IpAddress(bytes).ToString(), suffix_);
    Insert(host, std::move(bytes));
    found = true;
  }
  (void)family;
  return found;
}

const HostAddresses& SystemDnsExResolver::Resolve(std::uint32_t budget_ms) {
  if (budget_ms > 0) {
    for (int checks = 1;; ++checks) {
      bool all_done = true;
      {
        std::lock_guard guard(lock_);
        for (const auto& p : pending_) all_done = all_done && p->done.load();
      }
      if (all_done || checks >= 20) break;
      Sleep(budget_ms / 20);
    }
  }
  std::lock_guard guard(lock_);
  for (auto it = pending_.begin(); it != pending_.end();) {
    Pending& p = **it;
    if (p.done.load()) {
      it = pending_.erase(it);
      continue;
    }
    log::Warning(site(__LINE__), "Unable to resolve host '{}' into {} after {} ms", p.host, FamilyText(p.family),
                 budget_ms);
    const DNS_STATUS status = cancel_(&p.cancel);
    if (status != 0) {
      const auto code = static_cast<std::uint32_t>(status);
      log::Error(site(__LINE__), "Unable to cancel the DNS request for '{}' into {} ({}, {})", p.host,
                 FamilyText(p.family), code, ErrorText(code));
    }
    ++it;
  }
  return results_;
}

}  // namespace plx::downloader
