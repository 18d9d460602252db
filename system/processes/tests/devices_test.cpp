// Devices: the seven properties with absent ones empty and only the first hardware id, and removal by
// service that goes on past the devices of other services.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "system/processes/services/devices.h"
#include "tests/support/machine_fixture.h"

namespace plx::systools {
namespace {

constexpr const wchar_t* k_net_class = L"{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr const wchar_t* k_system_class = L"{4D36E97D-E325-11CE-BFC1-08002BE10318}";

class DevicesTest : public testing::machine_test {
 protected:
  static void add(const wchar_t* id, const wchar_t* service, const wchar_t* class_guid = k_system_class) {
    ASSERT_TRUE(platform::add_device({id, service, L"", L"Device", L"System", class_guid, {}, L""})) << id;
  }

  static std::vector<std::wstring> remaining() {
    std::vector<std::wstring> ids;
    for (const DeviceRecord& d : EnumerateDevices()) ids.push_back(d.instance_id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(DevicesTest, RecordsCarryTheSevenProperties) {
  ASSERT_TRUE(platform::add_device({L"PCI\\VEN_1&DEV_2\\3&11", L"netdrv", L"Net adapter", L"Adapter", L"Net",
                                    k_net_class, {L"PCI\\VEN_1&DEV_2", L"PCI\\VEN_1"}, L"Maker"}));
  ASSERT_TRUE(platform::add_device({L"ROOT\\LEGACY_DRV\\0000", L"drv", L"", L"Driver", L"LegacyDriver",
                                    k_system_class, {}, L""}));
  std::vector<DeviceRecord> devices = EnumerateDevices();
  ASSERT_EQ(devices.size(), 2u);
  std::sort(devices.begin(), devices.end(),
            [](const DeviceRecord& a, const DeviceRecord& b) { return a.instance_id < b.instance_id; });
  const DeviceRecord& net = devices[0];
  EXPECT_EQ(net.service, L"netdrv");
  EXPECT_EQ(net.friendly_name, L"Net adapter");
  EXPECT_EQ(net.description, L"Adapter");
  EXPECT_EQ(net.instance_id, L"PCI\\VEN_1&DEV_2\\3&11");
  EXPECT_EQ(net.class_name, L"Net");
  EXPECT_EQ(net.hardware_id, L"PCI\\VEN_1&DEV_2");
  EXPECT_EQ(net.manufacturer, L"Maker");
  const DeviceRecord& legacy = devices[1];
  EXPECT_EQ(legacy.friendly_name, L"");
  EXPECT_EQ(legacy.hardware_id, L"");
  EXPECT_EQ(legacy.manufacturer, L"");
  EXPECT_EQ(legacy.service, L"drv");
}

TEST_F(DevicesTest, NoDevicesGiveAnEmptyList) { EXPECT_TRUE(EnumerateDevices().empty()); }

TEST_F(DevicesTest, RemovalGoesOnPastDevicesOfOtherServices) {
  // Other services (and one without a service) before, between and after the devices of "target".
  add(L"ROOT\\AAA\\0000", L"other");
  add(L"ROOT\\BBB\\0000", L"TARGET");
  add(L"ROOT\\CCC\\0000", L"");
  add(L"ROOT\\DDD\\0000", L"target");
  add(L"ROOT\\EEE\\0000", L"other");
  add(L"ROOT\\FFF\\0000", L"Target");
  RemoveDevices(std::nullopt, L"target");
  EXPECT_EQ(remaining(), (std::vector<std::wstring>{L"ROOT\\AAA\\0000", L"ROOT\\CCC\\0000", L"ROOT\\EEE\\0000"}));
}

TEST_F(DevicesTest, RemovalKeepsToTheClassGiven) {
  add(L"ROOT\\NETA\\0000", L"other", k_net_class);
  add(L"ROOT\\NETB\\0000", L"netdrv", k_net_class);
  add(L"ROOT\\SYSTEM\\0000", L"netdrv", k_system_class);
  GUID net{};
  ASSERT_EQ(CLSIDFromString(k_net_class, &net), S_OK);
  RemoveDevices(net, L"netdrv");
  EXPECT_EQ(remaining(), (std::vector<std::wstring>{L"ROOT\\NETA\\0000", L"ROOT\\SYSTEM\\0000"}));
}

class DevicesNotElevated : public DevicesTest {
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.elevated = false;
    return p;
  }
};

TEST_F(DevicesNotElevated, ARefusedRemovalLeavesEveryDevice) {
  add(L"ROOT\\BBB\\0000", L"target");
  add(L"ROOT\\DDD\\0000", L"target");
  RemoveDevices(std::nullopt, L"target");
  EXPECT_EQ(remaining(), (std::vector<std::wstring>{L"ROOT\\BBB\\0000", L"ROOT\\DDD\\0000"}));
}

}  // namespace
}  // namespace plx::systools
