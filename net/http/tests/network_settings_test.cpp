#include "net/http/settings/network_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace {

using plx::net::GetNetworkSettings;
using plx::net::NetworkSettings;
using plx::net::SetNetworkSettings;
using List = std::vector<std::wstring>;

class NetworkSettingsSource : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    SetNetworkSettings(nullptr);
    machine_test::TearDown();
  }
};

TEST_F(NetworkSettingsSource, TheListsComeFromTheSettingsUnlessTheProcessSetsARecord) {
  const NetworkSettings configured = GetNetworkSettings();
  EXPECT_EQ(configured.publicDnsServers, (List{L"9.9.9.9", L"149.112.112.112"}));
  EXPECT_EQ(configured.dnsOverHttpsEndpoints,
            (List{L"https://dns.quad9.net/dns-query", L"https://dns11.quad9.net/dns-query"}));
  EXPECT_EQ(configured.dnsOverHttpsConnectLimit, std::chrono::milliseconds(1000));

  auto own = std::make_shared<NetworkSettings>();
  own->publicDnsServers = {L"198.51.100.53"};
  own->dnsOverHttpsConnectLimit = std::chrono::seconds(30);
  SetNetworkSettings(own);
  const NetworkSettings set = GetNetworkSettings();
  EXPECT_EQ(set.publicDnsServers, own->publicDnsServers);
  EXPECT_TRUE(set.dnsOverHttpsEndpoints.empty());
  EXPECT_EQ(set.dnsOverHttpsConnectLimit, std::chrono::seconds(30));

  SetNetworkSettings(nullptr);
  EXPECT_EQ(GetNetworkSettings().publicDnsServers, configured.publicDnsServers);
}

}  // namespace
