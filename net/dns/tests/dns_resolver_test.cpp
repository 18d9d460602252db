#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "net/dns/dns_resolver.h"
#include "net/dns/system_resolver.h"
#include "platform/windows.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using fault = plx::testing::net::dns_responder::fault;
using plx::downloader::DnsResolver;
using plx::downloader::HostAddresses;

// The DnsQueryEx back-end checks in steps of a twentieth of the budget.
constexpr std::uint32_t k_budget_ms = 4000;

std::vector<std::uint8_t> v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return {a, b, c, d}; }

// "tag|level text" of every line written since the test began, in order.
std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  for (const auto& c : plx::log::testing::calls_snapshot()) {
    lines.push_back(c.site.substr(0, c.site.find('|')) + "|" + std::to_string(c.level) + " " + c.text);
  }
  return lines;
}

bool logged(const std::string& line) {
  const auto lines = log_lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string all_lines() {
  std::string text;
  for (const auto& l : log_lines()) text += l + "\n";
  return text;
}

const int k_debug = plx::log::level::debug;
const int k_info = plx::log::level::info;
const int k_warning = plx::log::level::warning;

class DnsResolvers : public plx::testing::network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    plx::log::testing::calls().clear();
    plx::log::testing::process_logger()->threshold = k_debug;
  }
  void TearDown() override {
    plx::log::testing::process_logger()->threshold = k_info;
    network_test::TearDown();
  }

  void CheckNameErrorAndMerge();
  // Ten seconds of real time on any clock: the answers of a loaded machine must come in before it ends.
  std::uint32_t answered_budget() const { return static_cast<std::uint32_t>(10000 * scale()); }
  HostAddresses resolve(const std::vector<std::string>& servers, unsigned flags, const std::vector<std::string>& hosts,
                        int family, std::uint32_t budget = k_budget_ms) {
    DnsResolver resolver(servers, flags);
    for (const auto& h : hosts) resolver.AddHosts(h, family);
    return resolver.Resolve(budget);
  }
};

void DnsResolvers::CheckNameErrorAndMerge() {
  dns().add_a("www.dorad.test", "10.0.0.7");
  dns().add_aaaa("www.dorad.test", "2001:db8::7");
  dns().set_fault("nx.dorad.test", fault::name_error);
  dns().add_a("four.dorad.test", "10.0.0.4");
  const HostAddresses found = resolve({plx::testing::k_machine_dns_server}, DnsResolver::Ares | DnsResolver::System,
                                        {"www.dorad.test", "nx.dorad.test", "four.dorad.test"},
                                        plx::downloader::HostFamilyBoth, answered_budget());
  const std::vector<std::uint8_t> v6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  // Both back-ends found the same addresses: each is there once.
  EXPECT_EQ(found, (HostAddresses{{"www.dorad.test", {v4(10, 0, 0, 7), v6}}, {"four.dorad.test", {v4(10, 0, 0, 4)}}}));
  EXPECT_TRUE(logged("Ares|" + std::to_string(k_warning) +
                     " Unable to resolve 'nx.dorad.test' into IPv4 via DNS servers [192.0.2.53] (13004, Domain name "
                     "not found)"))
      << all_lines();
  EXPECT_TRUE(logged("Ares|" + std::to_string(k_info) +
                     " 'www.dorad.test' domain was resolved into [2001:db8::7] via DNS servers [192.0.2.53]"))
      << all_lines();
  EXPECT_TRUE(logged("dnsqueryex|" + std::to_string(k_warning) +
                     " Unable to resolve 'nx.dorad.test' into IPv4 via DNS servers [192.0.2.53] (9003, DNS name does "
                     "not exist.)"))
      << all_lines();
  // No AAAA for four.dorad.test: c-ares says nothing of it, DnsQueryEx reports the empty answer.
  for (const auto& line : log_lines()) {
    EXPECT_EQ(line.find("Ares|" + std::to_string(k_warning) + " Unable to resolve 'four.dorad.test' into IPv6"),
              std::string::npos)
        << line;
  }
}

// The same behaviour on a machine whose clock runs a hundred times faster.
class ScaledDnsResolvers : public DnsResolvers {
 protected:
  double scale() const override { return 100; }
};

class Windows7DnsResolvers : public DnsResolvers {
 protected:
  plx::platform::machine_profile base_profile() const override { return plx::testing::windows_version(6, 1, 7601); }
};

TEST_F(DnsResolvers, ANameErrorIsLoggedWithItsCodeAndTheFoundAddressesMergeOnce) { CheckNameErrorAndMerge(); }
TEST_F(ScaledDnsResolvers, ANameErrorIsLoggedWithItsCodeAndTheFoundAddressesMergeOnce) {
  CheckNameErrorAndMerge();
}

TEST_F(DnsResolvers, ACnameChainStoresTheAddressesUnderTheQueriedName) {
  dns().add_cname("www.dorad.test", "edge.cdn.test");
  dns().add_a("edge.cdn.test", "10.0.0.9");
  const HostAddresses found = resolve({plx::testing::k_machine_dns_server}, DnsResolver::System, {"www.dorad.test"},
                                      plx::downloader::HostFamilyIPv4);
  EXPECT_EQ(found, (HostAddresses{{"www.dorad.test", {v4(10, 0, 0, 9)}}}));
  EXPECT_TRUE(logged("dnsqueryex|" + std::to_string(k_debug) +
                     " Found a new CNAME record for domain 'www.dorad.test', pointing to alias:'edge.cdn.test'"))
      << all_lines();
  EXPECT_TRUE(logged("dnsqueryex|" + std::to_string(k_info) +
                     " 'edge.cdn.test' (originaly 'www.dorad.test') domain was resolved into [10.0.0.9] via DNS "
                     "servers [192.0.2.53]"))
      << all_lines();
}

TEST_F(DnsResolvers, ACnameLoopEnds) {
  dns().add_cname("loop.dorad.test", "back.dorad.test");
  dns().add_cname("back.dorad.test", "loop.dorad.test");
  const HostAddresses found = resolve({plx::testing::k_machine_dns_server}, DnsResolver::System, {"loop.dorad.test"},
                                      plx::downloader::HostFamilyIPv4);
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(logged("dnsqueryex|" + std::to_string(k_warning) +
                     " Unable to resolve 'loop.dorad.test' into IPv4 via DNS servers [192.0.2.53] unable to find any "
                     "IP record)"))
      << all_lines();
}

TEST_F(ScaledDnsResolvers, ASilentServerSpendsTheBudgetAndTheNextBackendGetsWhatRemains) {
  dns().set_fault("silent.dorad.test", fault::silence);
  const HostAddresses found = resolve({plx::testing::k_machine_dns_server}, DnsResolver::Ares | DnsResolver::System,
                                      {"silent.dorad.test"}, plx::downloader::HostFamilyIPv4, 2000);
  EXPECT_TRUE(found.empty());
  bool spent = false;
  for (const auto& line : log_lines()) {
    const std::string head = "Ares|" + std::to_string(k_warning) + " Unable to resolve hosts after ";
    if (line.rfind(head, 0) == 0 && line.size() > head.size()) {
      spent = true;
      EXPECT_GT(std::stoul(line.substr(head.size())), 2000u) << line;
      EXPECT_NE(line.find(" ms (258, The wait operation timed out.)"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(spent) << all_lines();
  EXPECT_TRUE(logged("dnsqueryex|" + std::to_string(k_warning) +
                     " Unable to resolve host 'silent.dorad.test' into IPv4 after 0 ms"))
      << all_lines();
}

TEST_F(DnsResolvers, ALateAnswerAfterResolveAndReleaseReachesNothing) {
  dns().set_fault("late.dorad.test", fault::late);
  {
    DnsResolver resolver({plx::testing::k_machine_dns_server}, DnsResolver::Ares | DnsResolver::System);
    resolver.AddHosts("late.dorad.test", plx::downloader::HostFamilyIPv4);
    ASSERT_TRUE(dns().wait_for_queries("late.dorad.test", 2));
    EXPECT_TRUE(resolver.Resolve(0).empty());
  }
  dns().add_a("late.dorad.test", "10.0.0.1");
  dns().release_late();
}

TEST_F(Windows7DnsResolvers, CustomServersLeaveOnlyCaresAndWithoutThemTheMachineResolves) {
  EXPECT_EQ(DnsResolver({plx::testing::k_machine_dns_server}, DnsResolver::Ares | DnsResolver::System).BackendCount(),
            1u);
  EXPECT_EQ(DnsResolver({}, DnsResolver::Ares | DnsResolver::System).BackendCount(), 2u);
  EXPECT_EQ(DnsResolver({}, 0).BackendCount(), 0u);
  // Only the machine's name resolution reads its hosts file; c-ares asks DNS alone.
  const std::string hosts = "10.5.5.5 hosts-only.dorad.test\n";
  plx::files::set_file_content(L"C:\\Windows\\System32\\drivers\\etc\\hosts", hosts.data(), hosts.size(),
                               plx::files::content_create_always);
  dns().set_fault("hosts-only.dorad.test", fault::name_error);
  const HostAddresses found =
      resolve({}, DnsResolver::Ares | DnsResolver::System, {"hosts-only.dorad.test"}, plx::downloader::HostFamilyBoth);
  EXPECT_EQ(found, (HostAddresses{{"hosts-only.dorad.test", {v4(10, 5, 5, 5)}}}));
  EXPECT_TRUE(logged("AddrInfo|" + std::to_string(k_info) +
                     " 'hosts-only.dorad.test' domain was resolved into [10.5.5.5]"))
      << all_lines();
}

TEST_F(Windows7DnsResolvers, AGivenUpWorkerInsertsNothing) {
  dns().set_fault("late.dorad.test", fault::late);
  {
    DnsResolver resolver({}, DnsResolver::System);
    resolver.AddHosts("late.dorad.test", plx::downloader::HostFamilyIPv4);
    ASSERT_TRUE(dns().wait_for_queries("late.dorad.test", 1));
    EXPECT_TRUE(resolver.Resolve(0).empty());
    EXPECT_TRUE(logged("AddrInfo|" + std::to_string(k_warning) +
                       " Unable to resolve hosts after 0 ms (258, The wait operation timed out.)"))
        << all_lines();
  }
  dns().add_a("late.dorad.test", "10.0.0.1");
  dns().release_late();
  // The given-up worker ends on its own once its answer is there; it must neither insert nor log.
  for (int i = 0; i < 3000 && plx::downloader::SystemDnsResolver::RunningWorkers() > 0; ++i) Sleep(10);
  EXPECT_EQ(plx::downloader::SystemDnsResolver::RunningWorkers(), 0);
  for (const auto& line : log_lines()) EXPECT_EQ(line.find("10.0.0.1"), std::string::npos) << line;
}

}  // namespace
