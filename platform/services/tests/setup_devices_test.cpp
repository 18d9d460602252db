#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/com_objects.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr const wchar_t* k_net_class = L"{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr const wchar_t* k_system_class = L"{4D36E97D-E325-11CE-BFC1-08002BE10318}";

class SetupDevices : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_TRUE(plx::platform::add_device({L"ROOT\\LEGACY_DRV\\0000", L"drv", L"", L"Driver device", L"LegacyDriver",
                                           k_system_class, {}, L""}));
    ASSERT_TRUE(plx::platform::add_device({L"PCI\\VEN_1&DEV_2\\3&11", L"netdrv", L"Net adapter", L"Adapter", L"Net",
                                           k_net_class, {L"PCI\\VEN_1&DEV_2", L"PCI\\VEN_1"}, L"Maker"}));
    ASSERT_TRUE(plx::platform::add_device({L"ROOT\\NET\\0001", L"netdrv", L"Second", L"Adapter", L"Net", k_net_class,
                                           {}, L""}));
  }

  static std::vector<std::wstring> ids(HDEVINFO set) {
    std::vector<std::wstring> found;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
      wchar_t id[200];
      DWORD required = 0;
      EXPECT_TRUE(SetupDiGetDeviceInstanceIdW(set, &data, id, 200, &required));
      EXPECT_EQ(required, std::wstring(id).size() + 1);
      found.emplace_back(id);
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    return found;
  }
};

GUID guid(const wchar_t* text) {
  GUID g{};
  EXPECT_EQ(CLSIDFromString(text, &g), S_OK);
  return g;
}

TEST_F(SetupDevices, ListsEveryClassOrOne) {
  HDEVINFO all = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  ASSERT_NE(all, INVALID_HANDLE_VALUE);
  auto every = ids(all);
  std::sort(every.begin(), every.end());
  EXPECT_EQ(every, (std::vector<std::wstring>{L"PCI\\VEN_1&DEV_2\\3&11", L"ROOT\\LEGACY_DRV\\0000",
                                              L"ROOT\\NET\\0001"}));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(all));
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(all));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  const GUID net = guid(k_net_class);
  HDEVINFO adapters = SetupDiGetClassDevsW(&net, nullptr, nullptr, 0);
  auto nets = ids(adapters);
  std::sort(nets.begin(), nets.end());
  EXPECT_EQ(nets, (std::vector<std::wstring>{L"PCI\\VEN_1&DEV_2\\3&11", L"ROOT\\NET\\0001"}));
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(adapters, 0, &data));
  EXPECT_TRUE(data.ClassGuid == net);
  SetupDiDestroyDeviceInfoList(adapters);

  HDEVINFO root = SetupDiGetClassDevsW(nullptr, L"root", nullptr, DIGCF_ALLCLASSES);
  EXPECT_EQ(ids(root).size(), 2u);
  SetupDiDestroyDeviceInfoList(root);

  EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST_F(SetupDevices, PropertiesAskTheirSizeFirst) {
  const GUID net = guid(k_net_class);
  HDEVINFO set = SetupDiGetClassDevsW(&net, L"PCI", nullptr, 0);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));

  DWORD type = 0, required = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, &type, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  const std::wstring ids = std::wstring(L"PCI\\VEN_1&DEV_2") + L'\0' + L"PCI\\VEN_1" + L'\0' + L'\0';
  EXPECT_EQ(required, ids.size() * sizeof(wchar_t));
  std::vector<BYTE> buffer(required);
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, &type, buffer.data(), required, nullptr));
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()), ids.size()), ids);

  wchar_t text[64] = {};
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_MFG, &type, reinterpret_cast<BYTE*>(text),
                                                sizeof(text), nullptr));
  EXPECT_STREQ(text, L"Maker");
  // Absent, unknown to the machine and out of range.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_DRIVER, &type, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, 0x24, &type, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_MAXIMUM_PROPERTY, &type, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_REG_PROPERTY);

  wchar_t small[4];
  EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(set, &data, small, 4, &required));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(required, std::wstring(L"PCI\\VEN_1&DEV_2\\3&11").size() + 1);
  SP_DEVINFO_DATA wrong = data;
  wrong.cbSize = 4;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &wrong));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
  SetupDiDestroyDeviceInfoList(set);
}

TEST_F(SetupDevices, RemovingDeletesTheInstanceAndKeepsTheElement) {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"ROOT", nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, set, &data));
  SP_DEVINSTALL_PARAMS_W params{};
  params.cbSize = sizeof(params);
  EXPECT_TRUE(SetupDiGetDeviceInstallParamsW(set, &data, &params));
  EXPECT_EQ(params.Flags, 0u);
  DWORD type = 0, required = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_SERVICE, &type, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  // The next element is still there.
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &data));
  SetupDiDestroyDeviceInfoList(set);

  HDEVINFO after = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  EXPECT_EQ(ids(after).size(), 2u);
  SetupDiDestroyDeviceInfoList(after);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\ROOT\\LEGACY_DRV", 0, KEY_READ,
                          &key),
            ERROR_FILE_NOT_FOUND);
}

class SetupDevicesNotElevated : public SetupDevices {
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;
    return p;
  }
};

TEST_F(SetupDevicesNotElevated, RemovalIsRefused) {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, &data));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetupDiDestroyDeviceInfoList(set);
}

}  // namespace
