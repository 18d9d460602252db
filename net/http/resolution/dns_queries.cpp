// Name resolution helpers of the HTTP library (see dns_queries.h).
#include "net/http/resolution/dns_queries.h"

#include <cstring>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "platform/network/network.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::net {

namespace {

using QueryEx = DNS_STATUS(WINAPI*)(PDNS_QUERY_REQUEST, PDNS_QUERY_RESULT, PDNS_QUERY_CANCEL);
using CancelQuery = DNS_STATUS(WINAPI*)(PDNS_QUERY_CANCEL);
using Query = DNS_STATUS(WINAPI*)(PCWSTR, WORD, DWORD, PVOID, PDNS_RECORD*, PVOID*);
using RecordListFree = void(WINAPI*)(PDNS_RECORD, DNS_FREE_TYPE);

template <typename Function>
Function entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The addresses of the records of `type` (16 bytes each; an IPv4 address in the first 4).
using raw_address = std::array<std::uint8_t, 16>;

void collect(PDNS_RECORD records, WORD type, std::vector<raw_address>& out) {
  for (PDNS_RECORD r = records; r; r = r->pNext) {
    if (r->wType != type) continue;
    raw_address a{};
    if (type == DNS_TYPE_A) {
      std::memcpy(a.data(), &r->Data.A.IpAddress, 4);
    } else {
      std::memcpy(a.data(), r->Data.AAAA.Ip6Address.IP6Byte, 16);
    }
    out.push_back(a);
  }
}

struct query_context {
  WORD type;
  std::vector<raw_address>* addresses;
  DNS_STATUS status = 0;
  HANDLE done;
  RecordListFree free_records;
};

void WINAPI completed(PVOID context, PDNS_QUERY_RESULT result) {
  auto* c = static_cast<query_context*>(context);
  c->status = result->QueryStatus;
  if (c->status == 0) {
    collect(result->pQueryRecords, c->type, *c->addresses);
    c->free_records(result->pQueryRecords, DnsFreeRecordList);
  }
  SetEvent(c->done);
}

// The server list of a request: one entry per server, in order.
std::vector<std::uint8_t> server_array(const std::vector<std::wstring>& servers) {
  std::vector<std::uint8_t> bytes(sizeof(DNS_ADDR_ARRAY) + (servers.size() - 1) * sizeof(DNS_ADDR), 0);
  auto* array = reinterpret_cast<DNS_ADDR_ARRAY*>(bytes.data());
  array->MaxCount = array->AddrCount = static_cast<DWORD>(servers.size());
  array->Family = AF_INET;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const std::string text = platform::to_utf8(servers[i]);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
      v4.sin_family = AF_INET;
      std::memcpy(array->AddrArray[i].MaxSa, &v4, sizeof v4);
    } else if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
      v6.sin6_family = AF_INET6;
      std::memcpy(array->AddrArray[i].MaxSa, &v6, sizeof v6);
    } else {
      throw exceptions::error(exceptions::error_formatted, 87, "Invalid DNS Sever: {}", text);
    }
  }
  return bytes;
}

std::vector<raw_address> resolve(const std::wstring& host, WORD type, std::chrono::milliseconds timeout,
                                 const std::vector<std::wstring>& servers) {
  HMODULE dnsapi = GetModuleHandleW(L"Dnsapi.dll");
  if (!dnsapi) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Loading of 'Dnsapi.dll' failed");
  }
  const auto query_ex = entry<QueryEx>(dnsapi, "DnsQueryEx");
  const auto cancel = entry<CancelQuery>(dnsapi, "DnsCancelQuery");
  const auto free_records = entry<RecordListFree>(dnsapi, "DnsRecordListFree");
  std::vector<raw_address> addresses;
  if (!query_ex || !cancel) {
    const auto query = entry<Query>(dnsapi, "DnsQuery_W");
    PDNS_RECORD records = nullptr;
    const DNS_STATUS status = query ? query(host.c_str(), type, DNS_QUERY_STANDARD, nullptr, &records, nullptr)
                                    : static_cast<DNS_STATUS>(ERROR_PROC_NOT_FOUND);
    if (status != 0) {
      SetLastError(static_cast<DWORD>(status));
      return {};
    }
    collect(records, type, addresses);
    free_records(records, DnsFreeRecordList);
    return addresses;
  }

  std::vector<std::uint8_t> list;
  if (!servers.empty()) list = server_array(servers);
  query_context context{type, &addresses, 0, CreateEventW(nullptr, TRUE, FALSE, nullptr), free_records};
  if (!context.done) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEventW failed");
  DNS_QUERY_REQUEST request{};
  request.Version = DNS_QUERY_REQUEST_VERSION1;
  request.QueryName = host.c_str();
  request.QueryType = type;
  request.QueryOptions = DNS_QUERY_STANDARD;
  request.pDnsServerList = list.empty() ? nullptr : reinterpret_cast<DNS_ADDR_ARRAY*>(list.data());
  request.pQueryCompletionCallback = &completed;
  request.pQueryContext = &context;
  DNS_QUERY_RESULT result{};
  result.Version = DNS_QUERY_RESULTS_VERSION1;
  DNS_QUERY_CANCEL cancel_handle{};
  struct event_closer {
    HANDLE h;
    ~event_closer() { CloseHandle(h); }
  } closer{context.done};
  const DNS_STATUS started = query_ex(&request, &result, &cancel_handle);
  if (started == 0) {
    completed(&context, &result);
  } else if (started == DNS_REQUEST_PENDING) {
    DWORD wait = WaitForSingleObject(context.done, static_cast<DWORD>(timeout.count()));
    if (wait == WAIT_TIMEOUT) {
      cancel(&cancel_handle);
      wait = WaitForSingleObject(context.done, INFINITE);
    }
    if (wait != WAIT_OBJECT_0) {
      throw exceptions::error(static_cast<int>(wait),
                              ("WaitForSingleObject failed with error " + std::to_string(wait)).c_str());
    }
  } else {
    throw exceptions::error(static_cast<int>(started), ("DnsQueryEx failed with error " + std::to_string(started)).c_str());
  }
  // No record of the type is no address, not a failure: ResolveToEntries then tries the other family.
  if (context.status != 0 && context.status != DNS_INFO_NO_RECORDS) {
    throw exceptions::error(static_cast<int>(context.status),
                            ("DnsQueryEx completed with error " + std::to_string(context.status)).c_str());
  }
  return addresses;
}

template <std::size_t Size>
std::vector<ResolveEntry> entries(const std::wstring& host, std::uint16_t port, const std::vector<raw_address>& found) {
  std::vector<ResolveEntry> out;
  for (const raw_address& a : found) {
    wchar_t text[256];
    if (!InetNtopW(Size == 4 ? AF_INET : AF_INET6, a.data(), text, 256)) continue;
    out.push_back({host, port, text, false});
  }
  return out;
}

}  // namespace

std::vector<IPv4Address> ResolveIPv4(const std::wstring& host, std::chrono::milliseconds timeout,
                                     const std::vector<std::wstring>& dns_servers) {
  std::vector<IPv4Address> out;
  for (const raw_address& a : resolve(host, DNS_TYPE_A, timeout, dns_servers)) {
    IPv4Address v;
    std::memcpy(&v, a.data(), 4);
    out.push_back(v);
  }
  return out;
}

std::vector<IPv6Address> ResolveIPv6(const std::wstring& host, std::chrono::milliseconds timeout,
                                     const std::vector<std::wstring>& dns_servers) {
  return resolve(host, DNS_TYPE_AAAA, timeout, dns_servers);
}

std::vector<ResolveEntry> ResolveToEntriesIPv4(const std::wstring& host, std::uint16_t port,
                                               std::chrono::milliseconds timeout,
                                               const std::vector<std::wstring>& dns_servers) {
  return entries<4>(host, port, resolve(host, DNS_TYPE_A, timeout, dns_servers));
}

std::vector<ResolveEntry> ResolveToEntriesIPv6(const std::wstring& host, std::uint16_t port,
                                               std::chrono::milliseconds timeout,
                                               const std::vector<std::wstring>& dns_servers) {
  return entries<16>(host, port, resolve(host, DNS_TYPE_AAAA, timeout, dns_servers));
}

std::vector<ResolveEntry> ResolveToEntries(const std::wstring& host, std::uint16_t port,
                                           std::chrono::milliseconds timeout,
                                           const std::vector<std::wstring>& dns_servers) {
  std::vector<ResolveEntry> v4 = ResolveToEntriesIPv4(host, port, timeout, dns_servers);
  return v4.empty() ? ResolveToEntriesIPv6(host, port, timeout, dns_servers) : v4;
}

}  // namespace plx::net
