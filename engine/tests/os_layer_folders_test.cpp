// The OS layer's start as the engine links the root library: the folder step is bound in, so the start
// creates the temporary folder and the product folders that the brand's registry values and the settings
// storage decide. The test looks only at the machine's drive and reaches the folder code through nothing but
// the OS layer, as the engine does.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/root/root_init.h"
#include "platform/machine/environment/environment.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace plx::root {
namespace {

namespace fs = std::filesystem;

class OsLayerAsLinked : public testing::machine_test {
 protected:
  void TearDown() override {
    while (OsLayerReferenceCount() > 0) ReleaseOsLayer();
    while (BaseLibraryReferenceCount() > 0) InitBaseLibrary(0);
    while (CoreReferenceCount() > 0) InitCore(0);
    machine_test::TearDown();
  }
  void set_string(const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\DORAD Software\\Dorad", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              0);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              0);
    RegCloseKey(key);
  }
  void make_file(const std::string& relative) {
    fs::create_directories(machine().host_c(relative).parent_path());
    std::FILE* f = std::fopen(machine().host_c(relative).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
};

TEST_F(OsLayerAsLinked, TheStartCreatesTheFoldersTheBrandAndStorageDecide) {
  // The Dorad brand's values: a program folder with its marker file and a data folder holding the main INI
  // file (the settings stay in INI files).
  make_file("Program Files/Dorad/plxCmnOS.dll");
  make_file("ProgramData/Dorad/rider5.ini");
  set_string(L"ProgramFolder", L"C:\\Program Files\\Dorad");
  set_string(L"DataFolder", L"C:\\ProgramData\\Dorad");
  SetEnvironmentVariableW(L"TEMP", L"C:\\Windows\\Temp");

  ASSERT_EQ(InitOsLayer(0), 0u);
  EXPECT_TRUE(fs::is_directory(machine().host_c("Windows/Temp/_dorad_")));
  EXPECT_TRUE(fs::is_directory(machine().host_c("Windows/Temp/_dorad_/unp_low")));
  for (const char* folder : {"journal", "log", "report", "chest", "moved", "fw"}) {
    EXPECT_TRUE(fs::is_directory(machine().host_c(std::string("ProgramData/Dorad/") + folder))) << folder;
  }
}

}  // namespace
}  // namespace plx::root
