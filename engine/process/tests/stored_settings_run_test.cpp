// A fresh silent installation of the real program given a stored settings archive (/stored_settings): the
// archive's categories land in the product's registry stores and folders, and the import leaves nothing of
// its own behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/files/folders/folders.h"
#include "engine/process/tests/logged_lines.h"
#include "engine/process/tests/release_run_fixture.h"
#include "platform/base/wide.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/registry_values.h"
#include "tests/support/settings_archive.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::Count;
using testing::ReleaseRun;
using testing::Version;
using testing::kSilent;

std::map<std::wstring, std::wstring> Store(const std::wstring& below) {
  return plx::testing::string_values(HKEY_LOCAL_MACHINE,
                                     (ProductRegistrySubkey() + L"\\properties\\" + below).c_str());
}

TEST_F(ReleaseRun, AFreshSilentInstallationImportsTheStoredSettingsArchive) {
  Make();
  // The program's installation records its folder, where the import finds the setup folder's proxy file.
  const std::string subkey = platform::to_utf8(ProductRegistrySubkey());
  WriteScriptedSfx(Version(2000), "<registry-set-value order='4'><root-key>HKEY_LOCAL_MACHINE</root-key><key>" +
                                      subkey + "</key><name>ProgramFolder</name><value-string>C:\\Program "
                                      "Files\\Dorad Software\\Dorad</value-string></registry-set-value>");
  const std::string data = "ProgramData/Dorad Software/Dorad";
  Write(data + "/WebShield.ini", bytes{'[', 'a', ']'});
  plx::testing::settings_archive()
      .category("Scan_Tasks")
      .category("FileSystemShield")
      .category("AntiSpamShield")
      .category("GlobalExclusions")
      .category("Proxy")
      .category("Passwords")
      .category("WebShield")
      .category("Morphisec")
      .file("rider5.ini", "[Common]\r\nPasswordMask=2049\r\nFromArchive=1\r\n")
      .file("FileSystemShield.ini", "[FileSystem]\r\nScanOnOpen=1\r\n")
      .file("AntiSpamShield.ini", "[Spam]\r\nLevel=3\r\n")
      .file("Spamconf\\approvedsenders", "a@example.test\r\n")
      .file("exclusions.ini", "[Paths]\r\nP1=C:\\x\r\n")
      .file("tmp_proxy.ini", "[Proxy]\r\nHost=proxy.test\r\n")
      .file("plxResp.dat", "response")
      .write(machine_->host_c("settings.zip"));

  const DWORD code =
      RunProgram(std::wstring(kSilent) + L" /skip_secure_boot_check /stored_settings:C:\\settings.zip");
  const std::string log = EngineLog();
  ASSERT_EQ(code, 0u) << log;
  EXPECT_EQ(Count(log, "Applying stored settings from 'C:\\settings.zip'"), 1u) << log;
  EXPECT_EQ(Count(log, "unpackSettingsArchive failed"), 0u) << log;

  EXPECT_EQ(Store(L"FileSystemShield\\FileSystem"), (std::map<std::wstring, std::wstring>{{L"ScanOnOpen", L"1"}}));
  EXPECT_EQ(Store(L"exclusions\\Paths"), (std::map<std::wstring, std::wstring>{{L"P1", L"C:\\x"}}));
  const auto common = Store(L"settings\\Common");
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
  // Nothing of the import in the drive's root or the temporary folders.
  for (const char* left : {"ImexArchive", "ImexDefaults", "settings.manifest", "rider5.ini"}) {
    EXPECT_FALSE(std::filesystem::exists(host(left))) << left;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_->host_c(""))) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name != "ImexArchive" && name != "ImexDefaults" && !name.ends_with(".imexnew")) << entry.path();
  }
}

}  // namespace
}  // namespace plx::mervik
