#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "net/http/resolution/dns_queries.h"
#include "platform/windows.h"
#include "tests/support/network_fixture.h"

namespace {

using fault = plx::testing::net::dns_responder::fault;
using plx::net::ResolveEntry;
using namespace std::chrono_literals;

const std::vector<std::wstring> k_machine_server = {L"192.0.2.53"};

class DnsQueries : public plx::testing::network_test {};

TEST_F(DnsQueries, EntriesOfTheFamilyThatHasAddresses) {
  dns().add_a("www.dorad.test", "10.0.0.7");
  dns().add_a("www.dorad.test", "10.0.0.8");
  dns().add_aaaa("www.dorad.test", "2001:db8::7");
  dns().add_aaaa("six.dorad.test", "2001:db8::6");
  EXPECT_EQ(plx::net::ResolveToEntries(L"www.dorad.test", 443, 10s, k_machine_server),
            (std::vector<ResolveEntry>{{L"www.dorad.test", 443, L"10.0.0.7", false},
                                       {L"www.dorad.test", 443, L"10.0.0.8", false}}));
  EXPECT_EQ(plx::net::ResolveToEntries(L"six.dorad.test", 80, 10s, k_machine_server),
            (std::vector<ResolveEntry>{{L"six.dorad.test", 80, L"2001:db8::6", false}}));
  EXPECT_EQ(plx::net::ResolveToEntriesIPv6(L"www.dorad.test", 80, 10s, {}),
            (std::vector<ResolveEntry>{{L"www.dorad.test", 80, L"2001:db8::7", false}}))
      << "without servers the system's are asked";
  const auto v4 = plx::net::ResolveIPv4(L"www.dorad.test", 10s, k_machine_server);
  ASSERT_EQ(v4.size(), 2u);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v4[0]);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t>{10, 0, 0, 7}));
}

TEST_F(DnsQueries, FailuresThrowWithTheirCodesAndTexts) {
  dns().set_fault("late.dorad.test", fault::late);
  dns().set_fault("nx.dorad.test", fault::name_error);
  struct row {
    const wchar_t* host;
    std::vector<std::wstring> servers;
    int code;
    const char* text;
  };
  const std::vector<row> rows = {
      {L"late.dorad.test", k_machine_server, 1223, "DnsQueryEx completed with error 1223"},
      {L"nx.dorad.test", k_machine_server, 9003, "DnsQueryEx completed with error 9003"},
      {L"www.dorad.test", {L"192.0.2.53", L"dns.dorad.test"}, 87, "Invalid DNS Sever: dns.dorad.test"},
  };
  for (const row& r : rows) {
    try {
      plx::net::ResolveIPv4(r.host, 300ms, r.servers);
      ADD_FAILURE() << r.text;
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(e.code(), r.code) << r.text;
      EXPECT_STREQ(e.what(), r.text);
    }
  }
  dns().release_late();
}

class Windows7DnsQueries : public plx::testing::network_test {
  plx::platform::machine_profile base_profile() const override { return plx::testing::windows_version(6, 1, 7601); }
};

TEST_F(Windows7DnsQueries, AskTheSystemWithoutServersOrTimeOutAndReportFailuresAsTheLastError) {
  dns().add_a("www.dorad.test", "10.0.0.7");
  dns().set_fault("nx.dorad.test", fault::name_error);
  // The server list is not used on this path: it is not even checked.
  EXPECT_EQ(plx::net::ResolveToEntriesIPv4(L"www.dorad.test", 80, 1ms, {L"dns.dorad.test"}),
            (std::vector<ResolveEntry>{{L"www.dorad.test", 80, L"10.0.0.7", false}}));
  SetLastError(0);
  EXPECT_TRUE(plx::net::ResolveIPv4(L"nx.dorad.test", 1ms, {}).empty());
  EXPECT_EQ(GetLastError(), 9003u);
}

}  // namespace
