// The product's settings on the road: the silent installation keeps the run's settings in the registry store
// (or in the container's settings INI file when UseRegistry is 0), an update asks for the program side below
// the update channel of its settings ("stable" by default), and an update run as the profile's user leaves the
// data folder's settings INI file where it is, while one that the product's service starts under LocalSystem
// moves it into the registry once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ini/ini_values.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/local_system_run.h"
#include "tests/support/product_settings_seed.h"
#include "tests/support/registry_values.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

const std::wstring kProperties = product_places().product_key + L"\\properties";
const std::wstring kCommon = kProperties + L"\\settings\\Common";
constexpr char kDataIni[] = "[Common]\r\nMotto=kept\r\nVersionSwitch=beta\r\na%2Eb=dotted\r\n[Shield.Rules]\r\nLevel=3\r\n";

// The value's REG_DWORD, or -1 when it is absent or of another type.
long long Dword(const std::wstring& key, const wchar_t* name) {
  DWORD value = 0, size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return -1;
  }
  return value;
}

std::wstring Text(const std::wstring& key, const wchar_t* name) {
  const auto values = plx::testing::string_values(HKEY_LOCAL_MACHINE, key.c_str());
  const auto found = values.find(name);
  return found == values.end() ? L"(none)" : found->second;
}

std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ProductSettings : public Road {
 protected:
  fs::path SfxIni() const { return machine().host_c("Sfx/rider5.ini"); }
  fs::path DataIni() const { return machine().host_c("ProgramData/Dorad Software/Dorad/rider5.ini"); }
  fs::path DataObsolete() const { return machine().host_c("ProgramData/Dorad Software/Dorad/rider5.ini.obsolete"); }

  void WriteCustomInstallation() {
    std::ofstream(machine().host_c("Sfx/CustomInstallation.ini"), std::ios::binary)
        << "[Properties]\r\npxcfg://settings/Common/Motto=custom\r\n";
  }
  // Version 1 installed, UseRegistry as a product installed before it was recorded (none), and the data
  // folder's settings INI file of an older program.
  void InstalledWithDataIni() {
    InstallVersionOne();
    ASSERT_EQ(plx::testing::SeedUseRegistry(product_places().product_key, plx::testing::use_registry_seed::absent),
              ERROR_SUCCESS);
    std::ofstream(DataIni(), std::ios::binary) << kDataIni;
  }
};

TEST_F(ProductSettings, TheInstallationKeepsTheRunsSettingsInTheRegistry) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  WriteCustomInstallation();
  ASSERT_EQ(Install(), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "");
  EXPECT_EQ(Dword(kProperties, L"UseRegistry"), 1);
  EXPECT_EQ(Dword(kCommon, L"BusinessManaged"), 0);
  EXPECT_TRUE(registry::value_exists(HKEY_LOCAL_MACHINE, kCommon.c_str(), L"InstallTree"));
  EXPECT_EQ(Text(kCommon, L"Motto"), L"custom");
  EXPECT_FALSE(fs::exists(SfxIni())) << HostText(SfxIni());
}

TEST_F(ProductSettings, WithUseRegistryZeroTheInstallationsSettingsStayInTheContainersIniFile) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  WriteCustomInstallation();
  ASSERT_EQ(plx::testing::SeedUseRegistry(product_places().product_key, plx::testing::use_registry_seed::dword_0),
            ERROR_SUCCESS);
  ASSERT_EQ(Install(), 0u) << EngineLog();
  EXPECT_EQ(Differences("install"), "");
  EXPECT_EQ(Dword(kProperties, L"UseRegistry"), 0);
  EXPECT_EQ(ini::read_string(L"C:\\Sfx\\rider5.ini", L"Common", L"BusinessManaged", L"(none)"), L"0");
  EXPECT_EQ(ini::read_string(L"C:\\Sfx\\rider5.ini", L"Common", L"InstallTree", L"(none)"), L"");
  EXPECT_EQ(ini::read_string(L"C:\\Sfx\\rider5.ini", L"Common", L"Motto", L"(none)"), L"custom");
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kCommon.c_str(), L"BusinessManaged"));
}

TEST_F(ProductSettings, AnUpdateAsksForTheProgramSideBelowTheChannelOfItsSettings) {
  InstallVersionOne();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCommon.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t beta[] = L"beta";
  RegSetValueExW(key, L"VersionSwitch", 0, REG_SZ, reinterpret_cast<const BYTE*>(beta), sizeof(beta));
  RegCloseKey(key);
  ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
  EXPECT_EQ(Differences("update"), "") << EngineLog();
  EXPECT_EQ(ProgramSideOutside(Requests(), "beta"), "");
}

TEST_F(ProductSettings, AnUpdateAsTheProfilesUserMovesNothing) {
  InstalledWithDataIni();
  ASSERT_EQ(Run(L"/instop:update_program", true), 0u) << EngineLog();
  EXPECT_EQ(Differences("update"), "") << EngineLog();
  EXPECT_EQ(Dword(kProperties, L"UseRegistry"), 1);
  EXPECT_EQ(HostText(DataIni()), kDataIni);
  EXPECT_FALSE(fs::exists(DataObsolete()));
  EXPECT_EQ(Text(kCommon, L"Motto"), L"(none)");
  EXPECT_EQ(ProgramSideOutside(Requests(), "stable"), "");
}

TEST_F(ProductSettings, AnUpdateThatTheServiceStartsMovesTheDataFoldersIniFileIntoTheRegistryOnce) {
  InstalledWithDataIni();
  const std::wstring update = HostCommand(true) + L" /instop:update_program";
  ASSERT_EQ(plx::testing::run_as_local_system(machine(), update), 0u) << EngineLog();
  EXPECT_EQ(Differences("update"), "") << EngineLog();
  EXPECT_EQ(Dword(kProperties, L"UseRegistry"), 1);
  EXPECT_FALSE(fs::exists(DataIni()));
  EXPECT_EQ(HostText(DataObsolete()), kDataIni);
  EXPECT_EQ(Text(kCommon, L"Motto"), L"kept");
  EXPECT_EQ(Text(kCommon, L"a.b"), L"dotted");
  EXPECT_EQ(Text(kProperties + L"\\settings\\Shield\\Rules", L"Level"), L"3");
  // The run read the moved settings: its update channel is the INI file's.
  EXPECT_EQ(ProgramSideOutside(Requests(), "beta"), "");
  EXPECT_EQ(Occurrences(EngineLog(), "moved to registry settings"), 1u) << EngineLog();

  // A second run of the service finds nothing to move: the obsolete file and the values stay as they are.
  Requests();
  EXPECT_EQ(plx::testing::run_as_local_system(machine(), update), 0u) << EngineLog();
  EXPECT_EQ(Occurrences(EngineLog(), "moved to registry settings"), 1u);
  EXPECT_EQ(HostText(DataObsolete()), kDataIni);
  EXPECT_FALSE(fs::exists(DataIni()));
  EXPECT_EQ(Text(kCommon, L"Motto"), L"kept");
}

}  // namespace
}  // namespace plx::e2e
