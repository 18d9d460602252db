#include "settings/product/storage/storage.h"

#include <gtest/gtest.h>

#include <string>

#include "base/storage/process_values.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "settings/lite/settings_lite.h"
#include "settings/product/tests/product_fixture.h"
#include "settings/values/tests/failure.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::settings::testing;
using plx::projects::settings_av::Storage;
using plx::settings::PropertyPath;
using plx::settings_lite::Value;
using plx::settings_lite::testing::failure;
using plx::testing::use_registry_seed;

const std::wstring k_program = plx::mervik::testing::kProgramFolder;

plx::settings_lite::PropertyPath lite_path(const std::wstring& text) { return plx::settings_lite::PropertyPath(text); }

class ProductStorage : public plx::mervik::testing::state_test {
 protected:
  void SetUp() override {
    state_test::SetUp();
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
  }
  void seed(use_registry_seed value) {
    ASSERT_EQ(plx::testing::SeedUseRegistry(ProductRegistrySubkey(), value), ERROR_SUCCESS);
  }
  struct counts {
    std::size_t stores = 0, creators = 0;
    bool operator==(const counts&) const = default;
  };
  // The stores and creators one refresh sets up.
  counts refresh(const std::wstring& data, const std::wstring& definitions = L"C:\\Defs\\") {
    plx::log::testing::calls().clear();
    storage.RefreshPredefined(data, definitions);
    return {logged("added location storage for scheme"), logged("generic accessor for scheme")};
  }
  std::wstring predefined(const wchar_t* path) {
    return storage.FindPredefinedPath(PropertyPath(std::wstring(path))).value_or(L"<none>");
  }
  plx::settings_lite::SettingsLite lite;
  Storage storage{lite};
};

TEST_F(ProductStorage, RefreshSetsUpOnlyWhatChanged) {
  const std::wstring x86 = k_program + L"\\x86";
  const struct {
    const char* name;
    use_registry_seed value;
    const wchar_t* data;
    const wchar_t* definitions;
    counts expected;
  } steps[] = {
      // program stores (2), then settings, boottimescan and the pxcfg creator, servers, smbupd and the pxdef
      // creator, and resources
      {"first", use_registry_seed::dword_0, L"C:\\Data\\", L"C:\\Defs\\", {2 + 2 + 2 + 1, 2}},
      {"same folders, 0", use_registry_seed::dword_0, L"C:\\Data\\", L"C:\\Defs\\", {0, 0}},
      {"UseRegistry changed", use_registry_seed::dword_1, L"C:\\Data\\", L"C:\\Defs\\", {2 + 2, 1}},
      {"same folders, 1", use_registry_seed::dword_1, L"C:\\Data\\", L"C:\\Defs\\", {2, 0}},
      {"data folder disabled", use_registry_seed::dword_1, L":none:\\", L":none:\\", {2, 0}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    seed(step.value);
    EXPECT_EQ(refresh(step.data, step.definitions), step.expected);
  }
  EXPECT_EQ(predefined(L"pxcfg://plxdefs/S/K"), x86 + L"\\defs\\plxdefs.ini");  // the x86 folder on x64
  EXPECT_EQ(predefined(L"pxcfg://SecurityProductInformation/S/K"), x86 + L"\\SecurityProductInformation.ini");
  EXPECT_EQ(predefined(L"rescfg://resources/S/K"), k_program + L"\\gui_resources\\resources.ini");
  EXPECT_EQ(predefined(L"pxcfg://settings/S/K"), L"C:\\Data\\rider5.ini");
  EXPECT_EQ(predefined(L"pxcfg://boottimescan/S/K"), ProductDataFolder() + L"\\boottimescan.ini");
  EXPECT_EQ(predefined(L"pxdef://servers/S/K"), L"C:\\Defs\\servers.def");
  EXPECT_EQ(predefined(L"pxdef://smbupd/S/K"), L"C:\\Defs\\smbupd.def");
  EXPECT_EQ(predefined(L"pxcfg://other/S/K"), L"<none>");
}

TEST_F(ProductStorage, ADisabledDataFolderSetsUpNoDataStores) {
  seed(use_registry_seed::dword_1);
  EXPECT_EQ(refresh(L":none:\\", L":none:\\"), (counts{2 + 1, 0}));  // the program stores and resources
  EXPECT_EQ(predefined(L"pxcfg://settings/S/K"), L"<none>");
  EXPECT_EQ(predefined(L"pxcfg://boottimescan/S/K"), L"<none>");
  EXPECT_EQ(predefined(L"pxdef://servers/S/K"), L"<none>");
  EXPECT_EQ(failure([&] { lite.GetProperty(lite_path(L"pxcfg://other/S/K")); }).first, -1);
}

TEST_F(ProductStorage, ARegistryDataFolderServesSettingsFromItsKey) {
  seed(use_registry_seed::dword_1);
  const std::wstring folder = L"HKEY_LOCAL_MACHINE\\" + properties_key();
  refresh(folder);
  EXPECT_EQ(predefined(L"pxcfg://settings/S/K"), folder + L"\\settings");
  lite.SetProperty(lite_path(L"pxcfg://settings/Common/Motto"), Value(L"reg"));
  lite.SetProperty(lite_path(L"pxcfg://alerts/Common/Motto"), Value(L"alerts"));
  EXPECT_EQ(values_of(L"settings\\Common").at(L"Motto"), L"reg");
  EXPECT_EQ(values_of(L"alerts\\Common").at(L"Motto"), L"alerts");
  EXPECT_FALSE(file_exists(L"C:\\Data\\rider5.ini"));
}

TEST_F(ProductStorage, AFileDataFolderInTheRegistryServesItsLocationKeys) {
  seed(use_registry_seed::dword_1);
  refresh(L"C:\\Data\\");
  EXPECT_EQ(predefined(L"pxcfg://settings/S/K"), L"C:\\Data\\rider5.ini");
  lite.SetProperty(lite_path(L"pxcfg://settings/Common/Motto"), Value(L"reg"));
  lite.SetProperty(lite_path(L"pxcfg://alerts.old/Common/Motto"), Value(L"alerts"));
  EXPECT_EQ(values_of(L"settings\\Common").at(L"Motto"), L"reg");
  EXPECT_EQ(values_of(L"alerts.old\\Common").at(L"Motto"), L"alerts");
  EXPECT_FALSE(file_exists(L"C:\\Data\\rider5.ini"));
}

TEST_F(ProductStorage, BackInIniFilesTheObsoleteSettingsFileReturns) {
  write_file(L"C:\\Data\\rider5.ini.obsolete", "[Common]\nMotto=kept\n");
  write_file(L"C:\\Data\\alerts.ini.obsolete", "[Common]\nMotto=stays\n");
  seed(use_registry_seed::dword_0);
  refresh(L"C:\\Data\\");
  EXPECT_FALSE(file_exists(L"C:\\Data\\rider5.ini.obsolete"));
  EXPECT_EQ(lite.GetProperty(lite_path(L"pxcfg://settings/Common/Motto"))->ToWString(), L"kept");
  EXPECT_TRUE(file_exists(L"C:\\Data\\alerts.ini.obsolete"));
  // Locations of a file folder: the extension of the last component replaced.
  lite.SetProperty(lite_path(L"pxcfg://alerts.old/Common/Motto"), Value(L"new"));
  EXPECT_NE(read_file(L"C:\\Data\\alerts.ini").find("Motto=new"), std::string::npos);
}

TEST_F(ProductStorage, LocationsNeverLeaveTheirFolder) {
  CreateDirectoryW(L"C:\\Escaped", nullptr);
  for (const use_registry_seed value : {use_registry_seed::dword_0, use_registry_seed::dword_1}) {
    seed(value);
    plx::settings_lite::SettingsLite fresh;
    Storage product(fresh);
    product.RefreshPredefined(L"C:\\Data\\", L"C:\\Defs\\");
    for (const wchar_t* path : {L"pxcfg://..\\Escaped\\x/S/K", L"pxdef://..\\Escaped\\x/S/K", L"pxcfg://../S/K"}) {
      EXPECT_EQ(failure([&] { fresh.SetProperty(lite_path(path), Value(L"v")); }).first, 4317);
    }
  }
  EXPECT_FALSE(file_exists(L"C:\\Escaped\\x.ini"));
  EXPECT_FALSE(file_exists(L"C:\\Escaped\\x.def"));
}

TEST_F(ProductStorage, TheServerListAnswersOnlyWhenItsSignatureHolds) {
  seed(use_registry_seed::dword_1);
  write_file(L"C:\\Defs\\servers.def", "[Servers]\nMain=http://update.test/\n");  // unsigned
  write_file(L"C:\\Defs\\smbupd.def", "[S]\nK=1\n");
  refresh(L"C:\\Data\\");
  EXPECT_FALSE(lite.GetProperty(lite_path(L"pxdef://servers/Servers/Main")));
  EXPECT_EQ(lite.GetProperty(lite_path(L"pxdef://smbupd/S/K"))->ToWString(), L"1");
  EXPECT_NE(failure([&] { lite.SetProperty(lite_path(L"pxdef://servers/Servers/Main"), Value(L"x")); }).first, 0);
}

TEST_F(ProductStorage, WithoutAProgramFolderTheDefaultOneServes) {
  HKEY product = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), 0, KEY_SET_VALUE, &product), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(product, L"ProgramFolder"), ERROR_SUCCESS);
  RegCloseKey(product);
  seed(use_registry_seed::dword_0);
  refresh(L"C:\\Data\\", L"C:\\Prog\\setup\\");
  EXPECT_EQ(logged("Program directory cannot be read, will use default as fallback"), 1u);
  EXPECT_EQ(predefined(L"pxcfg://plxdefs/S/K"), L"C:\\Program Files\\Dorad Software\\Dorad\\defs\\plxdefs.ini");
  EXPECT_EQ(predefined(L"rescfg://resources/S/K"), L"C:\\Prog\\gui_resources\\resources.ini");  // the definitions' parent
}

}  // namespace
