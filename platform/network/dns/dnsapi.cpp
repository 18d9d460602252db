// Dnsapi of the simulated machine over its DNS client (see windns.h).
#include "platform/network/dns/windns.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/network/detail/dns_client.h"
#include "platform/network/detail/name_resolution.h"
#include "platform/network/detail/network_config.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::detail::net_endpoint;

constexpr DNS_STATUS k_not_found = 1168;
constexpr DNS_STATUS k_invalid_parameter = 87;

struct query_control {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> reported{false};
};

std::mutex g_queries_lock;
std::uint64_t g_next_id = 1;
std::unordered_map<std::uint64_t, std::shared_ptr<query_control>>& queries() {
  static auto* m = new std::unordered_map<std::uint64_t, std::shared_ptr<query_control>>;
  return *m;
}

PWSTR copy_text(const std::string& utf8) {
  const std::wstring w = plx::platform::from_utf8(utf8);
  auto* text = new wchar_t[w.size() + 1];
  std::wmemcpy(text, w.c_str(), w.size() + 1);
  return text;
}

// The A, AAAA and CNAME records of an answer, in answer order.
PDNS_RECORD record_list(const plx::platform::detail::dns_message& message) {
  PDNS_RECORD head = nullptr;
  PDNS_RECORD* tail = &head;
  for (const auto& r : message.answers) {
    if (r.type != DNS_TYPE_A && r.type != DNS_TYPE_AAAA && r.type != DNS_TYPE_CNAME) continue;
    auto* rec = new DNS_RECORDW{};
    rec->pName = copy_text(r.owner);
    rec->wType = r.type;
    rec->dwTtl = r.ttl;
    rec->Flags = DNSREC_ANSWER | (DNS_CHARSET_UNICODE << 3);  // every record listed is an answer
    if (r.type == DNS_TYPE_A) {
      std::memcpy(&rec->Data.A.IpAddress, r.address.data(), 4);
      rec->wDataLength = sizeof(DNS_A_DATA);
    } else if (r.type == DNS_TYPE_AAAA) {
      std::memcpy(rec->Data.AAAA.Ip6Address.IP6Byte, r.address.data(), 16);
      rec->wDataLength = sizeof(DNS_AAAA_DATA);
    } else {
      rec->Data.CNAME.pNameHost = copy_text(r.target);
      rec->wDataLength = sizeof(DNS_PTR_DATAW);
    }
    *tail = rec;
    tail = &rec->pNext;
  }
  return head;
}

bool servers_of(const DNS_ADDR_ARRAY* list, std::vector<net_endpoint>* out) {
  out->clear();
  if (!list) {
    *out = plx::platform::detail::machine_dns_servers();
    return true;
  }
  for (DWORD i = 0; i < list->AddrCount; ++i) {
    const auto* sa = reinterpret_cast<const sockaddr*>(list->AddrArray[i].MaxSa);
    net_endpoint e;
    if (sa->sa_family == AF_INET) {
      const auto* a = reinterpret_cast<const sockaddr_in*>(sa);
      e.family = AF_INET;
      e.port = ntohs(a->sin_port);
      std::memcpy(e.address.data(), &a->sin_addr, 4);
    } else if (sa->sa_family == AF_INET6) {
      const auto* a = reinterpret_cast<const sockaddr_in6*>(sa);
      e.family = AF_INET6;
      e.port = ntohs(a->sin6_port);
      std::memcpy(e.address.data(), &a->sin6_addr, 16);
    } else {
      continue;  // an empty entry names no server
    }
    if (e.port == 0) e.port = 53;
    out->push_back(e);
  }
  return true;
}

void run_query(const std::string& name, WORD type, const std::vector<net_endpoint>& servers,
               const query_control* control, DNS_QUERY_RESULT* result) {
  const auto outcome = plx::platform::detail::dns_query(name, type, servers,
                                                        plx::platform::detail::k_machine_dns_timeout_ms,
                                                        control ? &control->cancelled : nullptr);
  result->QueryStatus = static_cast<DNS_STATUS>(outcome.status);
  result->pQueryRecords = nullptr;
  if (outcome.status == 0) {
    result->pQueryRecords = record_list(outcome.message);
    if (!result->pQueryRecords) result->QueryStatus = DNS_INFO_NO_RECORDS;
  }
}

}  // namespace

DNS_STATUS WINAPI DnsQueryEx(PDNS_QUERY_REQUEST request, PDNS_QUERY_RESULT result, PDNS_QUERY_CANCEL cancel) {
  if (!request || !result || request->Version != DNS_QUERY_REQUEST_VERSION1 || !request->QueryName)
    return k_invalid_parameter;
  std::vector<net_endpoint> servers;
  servers_of(request->pDnsServerList, &servers);
  const std::string name = plx::platform::to_utf8(request->QueryName);
  const WORD type = request->QueryType;
  result->QueryStatus = 0;
  result->pQueryRecords = nullptr;
  if (!request->pQueryCompletionCallback) {
    run_query(name, type, servers, nullptr, result);
    return result->QueryStatus;
  }
  auto control = std::make_shared<query_control>();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(g_queries_lock);
    id = g_next_id++;
    queries()[id] = control;
  }
  if (cancel) {
    std::memset(cancel->Reserved, 0, sizeof cancel->Reserved);
    std::memcpy(cancel->Reserved, &id, sizeof id);
  }
  const auto callback = request->pQueryCompletionCallback;
  void* const context = request->pQueryContext;
  std::thread([=] {
    run_query(name, type, servers, control.get(), result);
    if (control->cancelled.load() && result->QueryStatus != 0) {
      result->QueryStatus = ERROR_CANCELLED;
    }
    {
      std::lock_guard lock(g_queries_lock);
      queries().erase(id);
    }
    if (!control->reported.exchange(true)) callback(context, result);
  }).detach();
  return DNS_REQUEST_PENDING;
}

DNS_STATUS WINAPI DnsCancelQuery(PDNS_QUERY_CANCEL cancel) {
  if (!cancel) return k_invalid_parameter;
  std::uint64_t id = 0;
  std::memcpy(&id, cancel->Reserved, sizeof id);
  std::lock_guard lock(g_queries_lock);
  auto it = queries().find(id);
  if (it == queries().end()) return k_not_found;
  it->second->cancelled = true;
  return 0;
}

DNS_STATUS WINAPI DnsQuery_W(PCWSTR name, WORD type, DWORD, PVOID, PDNS_RECORD* results, PVOID*) {
  if (!name || !results) return k_invalid_parameter;
  *results = nullptr;
  DNS_QUERY_RESULT result{};
  run_query(plx::platform::to_utf8(name), type, plx::platform::detail::machine_dns_servers(), nullptr, &result);
  *results = result.pQueryRecords;
  return result.QueryStatus;
}

DNS_STATUS WINAPI DnsQuery_A(PCSTR name, WORD type, DWORD, PVOID, PDNS_RECORD* results, PVOID*) {
  if (!name || !results) return k_invalid_parameter;
  *results = nullptr;
  DNS_QUERY_RESULT result{};
  run_query(name, type, plx::platform::detail::machine_dns_servers(), nullptr, &result);
  // The same records with their texts narrowed in place of the wide ones.
  for (PDNS_RECORD r = result.pQueryRecords; r; r = r->pNext) {
    auto* narrow = reinterpret_cast<PDNS_RECORDA>(r);
    const auto narrowed = [](PWSTR wide) {
      const std::string text = plx::platform::to_utf8(wide);
      delete[] wide;
      auto* copy = new char[text.size() + 1];
      std::memcpy(copy, text.c_str(), text.size() + 1);
      return copy;
    };
    narrow->pName = narrowed(r->pName);
    if (r->wType == DNS_TYPE_CNAME) narrow->Data.CNAME.pNameHost = narrowed(r->Data.CNAME.pNameHost);
    r->Flags = DNSREC_ANSWER | (DNS_CHARSET_ANSI << 3);
  }
  *results = result.pQueryRecords;
  return result.QueryStatus;
}

void WINAPI DnsRecordListFree(PDNS_RECORD records, DNS_FREE_TYPE) {
  while (records) {
    PDNS_RECORD next = records->pNext;
    if (((records->Flags >> 3) & 3) == DNS_CHARSET_ANSI) {
      auto* narrow = reinterpret_cast<PDNS_RECORDA>(records);
      delete[] narrow->pName;
      if (records->wType == DNS_TYPE_CNAME) delete[] narrow->Data.CNAME.pNameHost;
    } else {
      delete[] records->pName;
      if (records->wType == DNS_TYPE_CNAME) delete[] records->Data.CNAME.pNameHost;
    }
    delete records;
    records = next;
  }
}
