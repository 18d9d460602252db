#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "net/http/resolution/curl_address_resolution.h"
#include "platform/base/wide.h"
#include "platform/network/sockets/curl_routing.h"
#include "tests/support/network_fixture.h"

namespace {

using fault = plx::testing::net::dns_responder::fault;
using plx::net::CurlResolveLines;
using plx::net::HttpSettings;
using Lines = std::vector<std::string>;

class CurlAddressResolution : public plx::testing::network_test {
 protected:
  HttpSettings settings() const {
    HttpSettings s;
    s.resolveTimeout = std::chrono::milliseconds(10000);
    return s;
  }
};

TEST_F(CurlAddressResolution, HostsAreResolvedHereOrTakenFromTheResolveList) {
  dns().add_a("www.dorad.test", "10.0.0.7");
  dns().add_a("www.dorad.test", "10.0.0.8");
  EXPECT_EQ(CurlResolveLines(L"https://www.dorad.test/x", settings(), false),
            (Lines{"www.dorad.test:443:10.0.0.7", "www.dorad.test:443:10.0.0.8"}));

  // An entry for the host and port without the resolve flag is used as it is; the DNS is not asked.
  auto fixed = settings();
  fixed.resolveList = {{L"fixed.dorad.test", 8080, L"10.9.9.9", false}};
  EXPECT_EQ(CurlResolveLines(L"http://fixed.dorad.test:8080/x", fixed, false), Lines{"fixed.dorad.test:8080:10.9.9.9"});
  // Through a proxy the target is never resolved here: only the list applies.
  EXPECT_EQ(CurlResolveLines(L"http://www.dorad.test/x", settings(), true), Lines{});
  // Addresses are not looked up (the strict responder would report the query).
  EXPECT_EQ(CurlResolveLines(L"http://10.1.2.3:81/x", settings(), false), Lines{});
  EXPECT_EQ(CurlResolveLines(L"http://[::1]:81/x", settings(), false), Lines{});
  EXPECT_EQ(dns().count("fixed.dorad.test", 1), 0u);
  EXPECT_EQ(dns().count("www.dorad.test", 1), 1u);
}

TEST_F(CurlAddressResolution, AFailedQueryIsAskedOfTheFallbackServersOnce) {
  dns().set_fault("nx.dorad.test", fault::name_error);
  public_dns().add_a("nx.dorad.test", "10.0.0.5");
  EXPECT_THROW(CurlResolveLines(L"http://nx.dorad.test/x", settings(), false), plx::exceptions::error);
  auto with_fallback = settings();
  with_fallback.fallbackDnsServers = {L"198.51.100.53"};
  EXPECT_EQ(CurlResolveLines(L"http://nx.dorad.test/x", with_fallback, false), Lines{"nx.dorad.test:80:10.0.0.5"});
}

TEST_F(CurlAddressResolution, ATransferRunsOverIpv4FirstWithThePinnedAddress) {
  plx::testing::net::expectation run;
  run.path = "/run";
  server().expect(run, {});
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  const std::string url = "http://run.dorad.test:" + std::to_string(server().port()) + "/run";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  void* list = plx::net::SetResolveList(easy, {"run.dorad.test:" + std::to_string(server().port()) + ":127.0.0.1"});
  void* handle = easy;
  bool lookups = false;
  EXPECT_EQ(plx::net::RunCurlTransfer(handle, plx::platform::from_utf8(url), HttpSettings::IpAny, &lookups), 0);
  EXPECT_EQ(handle, static_cast<void*>(easy));
  plx::net::ReleaseResolveList(handle, list);
  curl_easy_cleanup(static_cast<CURL*>(handle));
}

// An IPv6 address in the URL, which the machine's address map sends to a server of the test.
class CurlIpv6Literal : public CurlAddressResolution {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = CurlAddressResolution::profile();
    p.document["network"]["endpoints"]["2001:db8::10"] = "127.0.0.1:" + std::to_string(v6_.port());
    return p;
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(v6_);
    CurlAddressResolution::TearDown();
  }
  plx::testing::net::update_server v6_;
};

TEST_F(CurlIpv6Literal, WithEitherFamilyAnIpv6AddressIsConnectedToWithoutAnyLookup) {
  plx::testing::net::expectation run;
  run.path = "/v6";
  v6_.expect(run, {});
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  const std::string url = "http://[2001:db8::10]:" + std::to_string(v6_.port()) + "/v6";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  plx::platform::route_curl_connections(easy);
  void* handle = easy;
  bool lookups = false;
  EXPECT_EQ(plx::net::RunCurlTransfer(handle, plx::platform::from_utf8(url), HttpSettings::IpAny, &lookups), 0);
  EXPECT_FALSE(lookups) << "no retry over other resolvers";
  EXPECT_EQ(v6_.requests().size(), 1u);
  curl_easy_cleanup(static_cast<CURL*>(handle));
}

}  // namespace
