// The values Windows keeps about itself and its hardware: those of the installation from the profile, and
// HKLM\HARDWARE, made anew at every boot, so that a restart after a change of the profile shows the new one.
#include <gtest/gtest.h>

#include <fstream>

#include <json/json.h>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

std::wstring text_value(const wchar_t* key, const wchar_t* name) {
  wchar_t buffer[256] = {};
  DWORD size = sizeof buffer;
  const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size);
  return status == ERROR_SUCCESS ? std::wstring(buffer) : L"(error " + std::to_wstring(status) + L")";
}

constexpr const wchar_t* kBios = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr const wchar_t* kCpu = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const wchar_t* kNt = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const wchar_t* kOptions = L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

class BootKeys : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.product_type = 2;
    p.document["processor"]["name"] = "  Dorad Test CPU @ 3.00GHz";
    p.document["smbios"]["bios_date"] = "07/15/2021";
    p.document["windows"]["install_date"] = 1600000000u;
    p.document["windows"]["digital_product_id"] = "a40000000300000030";
    return p;
  }
};

TEST_F(BootKeys, TheProfileGivesTheValuesAndARestartMakesTheHardwareKeyAnew) {
  std::string out;
  ASSERT_EQ(plx::testing::run_machine_tool("init", &out), 0) << out;
  EXPECT_EQ(text_value(kBios, L"BiosReleaseDate"), L"07/15/2021");
  EXPECT_EQ(text_value(kCpu, L"ProcessorNameString"), L"  Dorad Test CPU @ 3.00GHz");
  EXPECT_EQ(text_value(kOptions, L"ProductType"), L"LanmanNT");
  for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kNt, 0, KEY_READ | view, &key), ERROR_SUCCESS);
    DWORD date = 0, size = sizeof date, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"InstallDate", nullptr, &type, reinterpret_cast<BYTE*>(&date), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(date, 1600000000u);
    BYTE id[16] = {};
    size = sizeof id;
    ASSERT_EQ(RegQueryValueExW(key, L"DigitalProductId", nullptr, &type, id, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(std::vector<BYTE>(id, id + size), (std::vector<BYTE>{0xA4, 0, 0, 0, 3, 0, 0, 0, 0x30}));
    RegCloseKey(key);
  }
  // A value a program leaves under the boot's key goes with it.
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kCpu, L"Left", REG_SZ, L"x", 4), ERROR_SUCCESS);

  Json::Value doc;
  {
    std::ifstream in(machine().root() / "machine.json");
    in >> doc;
  }
  doc["processor"]["name"] = "Other CPU";
  {
    std::ofstream(machine().root() / "machine.json", std::ios::trunc) << doc;
  }
  ASSERT_EQ(plx::testing::run_machine_tool("restart", &out), 0) << out;
  plx::platform::attach_machine(machine().root());
  EXPECT_EQ(text_value(kCpu, L"ProcessorNameString"), L"Other CPU");
  EXPECT_EQ(text_value(kBios, L"BiosReleaseDate"), L"07/15/2021");
  EXPECT_EQ(text_value(kCpu, L"Left"), L"(error 2)");
  EXPECT_EQ(text_value(kOptions, L"ProductType"), L"LanmanNT");
}

TEST(BootKeysDefaults, AMachineWithoutTheFieldsHasWindowsDefaults) {
  const plx::testing::temp_machine machine;
  EXPECT_EQ(text_value(kBios, L"BiosReleaseDate"), L"01/01/2020");
  EXPECT_EQ(text_value(kCpu, L"ProcessorNameString"), L"Dorad Virtual Processor");
  EXPECT_EQ(text_value(kOptions, L"ProductType"), L"WinNT");
  DWORD date = 0, size = sizeof date;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kNt, L"InstallDate", RRF_RT_REG_DWORD, nullptr, &date, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(date, 1577836800u);
}

}  // namespace
