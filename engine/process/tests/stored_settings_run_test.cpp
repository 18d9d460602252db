// A fresh silent installation of the real program given a stored settings archive (/stored_settings): the
// archive's categories land in the product's registry stores and folders, and the import leaves nothing of
// its own behind; the user's files go to the session user's folder whether the profile's user or LocalSystem
// runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <utility>
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/ini/ini_values.h"
#include "engine/process/tests/logged_lines.h"
#include "engine/process/tests/stored_settings_run_fixture.h"
#include "platform/base/wide.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/product_settings_seed.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::Count;
using testing::Version;
using testing::kSilent;

using testing::StoredSettingsRun;

const std::string& kData = testing::kStoredSettingsData;

TEST_F(StoredSettingsRun, AFreshSilentInstallationImportsTheStoredSettingsArchive) {
  Make();
  WriteRelease();
  const std::string& data = kData;
  Write(data + "/WebShield.ini", bytes{'[', 'a', ']'});
  testing::StoredSettingsArchive().write(machine_->host_c("settings.zip"));

  const DWORD code =
      RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check /stored_settings:C:\\settings.zip");
  const std::string log = EngineLog();
  ASSERT_EQ(code, 0u) << log;
  EXPECT_EQ(Count(log, "Applying stored settings from 'C:\\settings.zip'"), 1u) << log;
  EXPECT_EQ(Count(log, "unpackSettingsArchive failed"), 0u) << log;

  EXPECT_EQ(testing::PropertiesStore(L"FileSystemShield\\FileSystem"),
            (std::map<std::wstring, std::wstring>{{L"ScanOnOpen", L"1"}}));
  EXPECT_EQ(testing::PropertiesStore(L"exclusions\\Paths"), (std::map<std::wstring, std::wstring>{{L"P1", L"C:\\x"}}));
  const auto common = testing::PropertiesStore(L"settings\\Common");
  EXPECT_EQ(common.count(L"FromArchive") ? common.at(L"FromArchive") : L"-", L"1");
  // The settings module writes the mask back as a number.
  DWORD mask = 0;
  DWORD size = sizeof(mask);
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, (ProductRegistrySubkey() + L"\\properties\\settings\\Common").c_str(),
                         L"PasswordMask", RRF_RT_REG_DWORD, nullptr, &mask, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(mask, 1u) << "bit 11 cleared";

  const auto host = [&](const std::string& relative) { return machine_->host_c(relative); };
  EXPECT_FALSE(std::filesystem::exists(host(data + "/FileSystemShield.ini")));
  EXPECT_FALSE(std::filesystem::exists(host(data + "/exclusions.ini")));
  EXPECT_FALSE(std::filesystem::exists(host(data + "/WebShield.ini"))) << "its category imported without it";
  EXPECT_FALSE(std::filesystem::exists(host(data + "/tmp_proxy.ini")));
  EXPECT_EQ(testing::ReadHostFile(host(data + "/Spamconf/approvedsenders")), "a@example.test\r\n");
  EXPECT_EQ(testing::ReadHostFile(host(data + "/plxResp.dat")), "response");
  EXPECT_EQ(testing::ReadHostFile(host("Program Files/Dorad Software/Dorad/setup/Proxy.ini")),
            "[Proxy]\r\nHost=proxy.test\r\n");
  // The profile's user runs the installation: the user's files go to that user's folder.
  EXPECT_EQ(testing::ReadHostFile(host(testing::kStoredSettingsUserData + "/datascan.json")), "{\"scan\":1}");
  EXPECT_EQ(testing::ReadHostFile(host(testing::kStoredSettingsUserData + "/datascan_processes.json")), "[]");
  // Nothing of the import in the drive's root or the temporary folders.
  for (const char* left : {"ImexArchive", "ImexDefaults", "settings.manifest", "rider5.ini"}) {
    EXPECT_FALSE(std::filesystem::exists(host(left))) << left;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_->host_c(""))) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name != "ImexArchive" && name != "ImexDefaults" && !name.ends_with(".imexnew")) << entry.path();
  }
}

// An installation under LocalSystem puts the user's files in the session user's folder, never in the system
// profile's.
TEST_F(StoredSettingsRun, UnderLocalSystemTheUsersFilesGoToTheSessionUsersFolder) {
  platform::machine_profile profile;
  profile.document["run_as"] = "system";
  MakeMachine(true, "1", true, profile);
  WriteRelease();
  testing::StoredSettingsArchive().write(machine_->host_c("settings.zip"));
  // This test program runs as LocalSystem as the engine does: its own folder of the product is the system
  // profile's.
  const std::wstring own = ProductLocalAppDataFolder();
  ASSERT_NE(own.find(L"\\systemprofile\\"), std::wstring::npos) << platform::to_utf8(own);

  const DWORD code =
      RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check /stored_settings:C:\\settings.zip");
  ASSERT_EQ(code, 0u) << EngineLog();
  EXPECT_EQ(Count(EngineLog(), "unpackSettingsArchive failed"), 0u) << EngineLog();
  for (const auto& [file, bytes] : {std::pair{"datascan.json", "{\"scan\":1}"}, {"datascan_processes.json", "[]"}}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(testing::ReadHostFile(machine_->host_c(testing::kStoredSettingsUserData + "/" + file)), bytes);
    EXPECT_FALSE(files::file_exists(own + L"\\" + platform::from_utf8(file)));
  }
}

// Without the registry the copied INI files are the stores; the archive at its default place is found alike.
TEST_F(StoredSettingsRun, WithoutTheRegistryTheDefaultArchivesIniFilesStayInTheDataFolder) {
  Make();
  WriteRelease();
  ASSERT_EQ(plx::testing::SeedUseRegistry(ProductRegistrySubkey(), plx::testing::use_registry_seed::dword_0),
            ERROR_SUCCESS);
  const std::string place = "Program Files/Common Files/AV/" +
                            platform::to_utf8(branding::GetThisLegacyVavovoravName()) + "/userdata.cab";
  std::filesystem::create_directories(machine_->host_c(place).parent_path());
  testing::StoredSettingsArchive().write(machine_->host_c(place));

  const DWORD code = RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check");
  const std::string log = EngineLog();
  ASSERT_EQ(code, 0u) << log;
  EXPECT_EQ(Count(log, "Applying stored settings from 'C:\\Program Files\\Common Files\\AV\\"), 1u) << log;
  EXPECT_EQ(Count(log, "unpackSettingsArchive failed"), 0u) << log;
  const auto host = [&](const std::string& relative) { return machine_->host_c(relative); };
  EXPECT_EQ(testing::ReadHostFile(host(kData + "/FileSystemShield.ini")), "[FileSystem]\r\nScanOnOpen=1\r\n");
  EXPECT_EQ(testing::ReadHostFile(host(kData + "/exclusions.ini")), "[Paths]\r\nP1=C:\\x\r\n");
  EXPECT_TRUE(testing::PropertiesStore(L"FileSystemShield\\FileSystem").empty()) << "nothing below properties";
  EXPECT_TRUE(testing::PropertiesStore(L"settings\\Common").empty());
  const std::wstring settings = L"C:\\ProgramData\\Dorad Software\\Dorad\\rider5.ini";
  EXPECT_EQ(plx::ini::read_string(settings, L"Common", L"FromArchive", L"-"), L"1") << "the archive's file";
}

}  // namespace
}  // namespace plx::mervik
