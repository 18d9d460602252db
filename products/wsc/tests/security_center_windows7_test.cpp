// Security Center on Windows 7: every list from WMI's "root\SecurityCenter2", and the firewall list ends with
// the Windows Firewall, on when a current profile has it enabled.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "products/wsc/security_center.h"
#include "tests/support/machine_fixture.h"

namespace plx::wsc {
namespace {

class Windows7 : public testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = testing::windows_version(6, 1, 7601);
    p.service_pack_major = 1;
    Json::Value wall;
    wall["provider"] = 1;
    wall["name"] = "Other Wall";
    wall["state"] = 0;
    p.document["security_center"]["products"].append(wall);
    // Enabled for the domain profile only, which is not current.
    p.document["security_center"]["firewall"]["current_profiles"] = 2 | 4;
    p.document["security_center"]["firewall"]["enabled_profiles"] = 1 | enabled_extra;
    return p;
  }
  void SetUp() override {}
  void start(int extra) {
    enabled_extra = extra;
    machine_test::SetUp();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    machine_test::TearDown();
  }
  int enabled_extra = 0;
};

TEST_F(Windows7, TheWindowsFirewallFollowsTheCurrentProfilesOnly) {
  start(0);
  ProductList firewalls = GetFirewallProducts();
  ASSERT_EQ(firewalls.size(), 2u);
  EXPECT_EQ(firewalls[0].name, L"Other Wall");
  EXPECT_EQ(firewalls[0].state, on);
  EXPECT_EQ(firewalls[1].name, L"Windows Firewall");
  EXPECT_EQ(firewalls[1].instance_guid, L"");
  EXPECT_EQ(firewalls[1].state, off);
  EXPECT_EQ(firewalls[1].signature_status, 1);
  TearDown();
  start(4);  // the public profile, which is current
  firewalls = GetFirewallProducts();
  ASSERT_EQ(firewalls.size(), 2u);
  EXPECT_EQ(firewalls[1].state, on);
}

}  // namespace
}  // namespace plx::wsc
