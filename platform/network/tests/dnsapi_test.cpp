#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/modules/modules.h"
#include "platform/network/network.h"
#include "platform/base/wide.h"
#include "tests/support/network_fixture.h"

namespace {

using fault = plx::testing::net::dns_responder::fault;

// One asynchronous query and what its completion saw.
struct async_query {
  DNS_QUERY_REQUEST request{};
  DNS_QUERY_RESULT result{};
  DNS_QUERY_CANCEL cancel{};
  std::wstring name;
  std::promise<void> done;
  std::atomic<int> completions{0};

  static void WINAPI complete(PVOID context, PDNS_QUERY_RESULT) {
    auto* self = static_cast<async_query*>(context);
    if (self->completions.fetch_add(1) == 0) self->done.set_value();
  }

  DNS_STATUS start(const std::wstring& host, WORD type, PDNS_ADDR_ARRAY servers = nullptr) {
    name = host;
    request.Version = DNS_QUERY_REQUEST_VERSION1;
    request.QueryName = name.c_str();
    request.QueryType = type;
    request.pDnsServerList = servers;
    request.pQueryCompletionCallback = &async_query::complete;
    request.pQueryContext = this;
    result.Version = DNS_QUERY_RESULTS_VERSION1;
    return DnsQueryEx(&request, &result, &cancel);
  }
  DNS_STATUS finish() {
    done.get_future().wait();
    return result.QueryStatus;
  }
};

// "owner type data" per record.
std::vector<std::string> describe(PDNS_RECORD records) {
  std::vector<std::string> lines;
  for (PDNS_RECORD r = records; r; r = r->pNext) {
    std::string line = plx::platform::to_utf8(r->pName) + " " + std::to_string(r->wType) + " ";
    char text[65] = {};
    if (r->wType == DNS_TYPE_A) inet_ntop(AF_INET, &r->Data.A.IpAddress, text, sizeof text);
    if (r->wType == DNS_TYPE_AAAA) inet_ntop(AF_INET6, r->Data.AAAA.Ip6Address.IP6Byte, text, sizeof text);
    line += r->wType == DNS_TYPE_CNAME ? plx::platform::to_utf8(r->Data.CNAME.pNameHost) : text;
    lines.push_back(line);
  }
  return lines;
}

class DnsQueryEx_ : public plx::testing::network_test {
 protected:
  // Silence ends after the machine's DNS time-out, which a scaled machine spends in a moment.
  double scale() const override { return 1000; }
};

TEST_F(DnsQueryEx_, CompletesOnAMachineThreadWithTheChainAndItsOwnerNames) {
  dns().add_cname("www.dorad.test", "edge.dorad.test");
  dns().add_cname("edge.dorad.test", "node.cdn.test");
  dns().add_a("node.cdn.test", "10.0.0.7");
  dns().add_a("node.cdn.test", "10.0.0.8");
  async_query q;
  ASSERT_EQ(q.start(L"www.dorad.test", DNS_TYPE_A), DNS_REQUEST_PENDING);
  ASSERT_EQ(q.finish(), 0);
  EXPECT_EQ(describe(q.result.pQueryRecords),
            (std::vector<std::string>{"www.dorad.test 5 edge.dorad.test", "edge.dorad.test 5 node.cdn.test",
                                      "node.cdn.test 1 10.0.0.7", "node.cdn.test 1 10.0.0.8"}));
  for (PDNS_RECORD r = q.result.pQueryRecords; r; r = r->pNext) {
    EXPECT_EQ(r->Flags & 3, static_cast<DWORD>(DNSREC_ANSWER)) << "every listed record is an answer";
  }
  DnsRecordListFree(q.result.pQueryRecords, DnsFreeRecordList);
  EXPECT_EQ(DnsCancelQuery(&q.cancel), 1168) << "a finished query cannot be cancelled";
}

TEST_F(DnsQueryEx_, FailuresComeWithTheirDnsStatus) {
  dns().set_fault("nx.dorad.test", fault::name_error);
  dns().set_fault("broken.dorad.test", fault::server_failure);
  dns().set_fault("silent.dorad.test", fault::silence);
  dns().set_fault("garbled.dorad.test", fault::malformed);
  dns().add_aaaa("six.dorad.test", "2001:db8::6");
  struct row {
    const wchar_t* name;
    DNS_STATUS status;
  };
  const row rows[] = {{L"nx.dorad.test", 9003},
                      {L"broken.dorad.test", 9002},
                      {L"six.dorad.test", 9501},
                      {L"silent.dorad.test", 1460},
                      {L"garbled.dorad.test", 9502}};
  for (const row& r : rows) {
    async_query q;
    ASSERT_EQ(q.start(r.name, DNS_TYPE_A), DNS_REQUEST_PENDING);
    EXPECT_EQ(q.finish(), r.status) << plx::platform::to_utf8(r.name);
    EXPECT_EQ(q.result.pQueryRecords, nullptr);
  }
}

TEST_F(DnsQueryEx_, ACancelledQueryCompletesOnceWithCancelled) {
  dns().set_fault("late.dorad.test", fault::late);
  dns().add_a("www.dorad.test", "10.0.0.1");
  async_query q;
  ASSERT_EQ(q.start(L"late.dorad.test", DNS_TYPE_A), DNS_REQUEST_PENDING);
  ASSERT_TRUE(dns().wait_for_queries("late.dorad.test", 1));
  EXPECT_EQ(DnsCancelQuery(&q.cancel), 0);
  EXPECT_EQ(q.finish(), 1223);
  dns().release_late();
  // A later query through the same server has come and gone: the held answer had its chance to arrive.
  async_query after;
  ASSERT_EQ(after.start(L"www.dorad.test", DNS_TYPE_A), DNS_REQUEST_PENDING);
  EXPECT_EQ(after.finish(), 0);
  DnsRecordListFree(after.result.pQueryRecords, DnsFreeRecordList);
  EXPECT_EQ(q.completions.load(), 1);
}

TEST_F(DnsQueryEx_, AskesTheServersOfTheRequestOnTheirPorts) {
  dns().add_aaaa("six.dorad.test", "2001:db8::6");
  public_dns().add_aaaa("six.dorad.test", "2001:db8::66");
  // The public responder, named by its loopback address and port directly.
  DNS_ADDR_ARRAY servers{};
  servers.MaxCount = servers.AddrCount = 1;
  servers.Family = AF_INET;
  auto* address = reinterpret_cast<sockaddr_in*>(servers.AddrArray[0].MaxSa);
  address->sin_family = AF_INET;
  address->sin_port = htons(public_dns().port());
  ASSERT_EQ(inet_pton(AF_INET, "127.0.0.1", &address->sin_addr), 1);
  async_query q;
  ASSERT_EQ(q.start(L"six.dorad.test", DNS_TYPE_AAAA, &servers), DNS_REQUEST_PENDING);
  ASSERT_EQ(q.finish(), 0);
  EXPECT_EQ(describe(q.result.pQueryRecords), std::vector<std::string>{"six.dorad.test 28 2001:db8::66"});
  DnsRecordListFree(q.result.pQueryRecords, DnsFreeRecordList);
  EXPECT_EQ(dns().count("six.dorad.test", 28), 0u);

  PDNS_RECORD records = nullptr;
  ASSERT_EQ(DnsQuery_W(L"six.dorad.test", DNS_TYPE_AAAA, DNS_QUERY_STANDARD, nullptr, &records, nullptr), 0);
  EXPECT_EQ(describe(records), std::vector<std::string>{"six.dorad.test 28 2001:db8::6"})
      << "without servers the machine's own are asked";
  DnsRecordListFree(records, DnsFreeRecordList);
}

class Windows7Dnsapi : public plx::testing::network_test {
  plx::platform::machine_profile base_profile() const override { return plx::testing::windows_version(6, 1, 7601); }
};

TEST_F(Windows7Dnsapi, HasDnsQueryWButNoDnsQueryEx) {
  HMODULE dnsapi = GetModuleHandleW(L"Dnsapi.dll");
  ASSERT_NE(dnsapi, nullptr);
  EXPECT_EQ(GetProcAddress(dnsapi, "DnsQueryEx"), nullptr);
  EXPECT_EQ(GetProcAddress(dnsapi, "DnsCancelQuery"), nullptr);
  EXPECT_NE(GetProcAddress(dnsapi, "DnsQuery_W"), nullptr);
  EXPECT_NE(GetProcAddress(dnsapi, "DnsRecordListFree"), nullptr);
}

}  // namespace
