// The settings archives of the tests as minizip and the machine's unzip read them: the manifest with its
// categories first, the entries as given, and which hostile entries the unzip itself refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unzip.h>

#include "base/ini/ini_values.h"
#include "packages/archive/unzip.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/settings_archive.h"

namespace {

using plx::packers::test::MachineFileText;

// The names and contents of the archive's entries, in order.
std::vector<std::pair<std::string, std::string>> Entries(const std::filesystem::path& host) {
  std::vector<std::pair<std::string, std::string>> found;
  unzFile zip = unzOpen64(host.c_str());
  EXPECT_NE(zip, nullptr);
  if (!zip) return found;
  for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
    char name[512];
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    std::string data(info.uncompressed_size, '\0');
    unzOpenCurrentFile(zip);
    if (!data.empty()) unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
    unzCloseCurrentFile(zip);
    found.emplace_back(name, data);
  }
  unzClose(zip);
  return found;
}

class SettingsArchive : public plx::testing::machine_test {};

TEST_F(SettingsArchive, TheManifestComesFirstAndTheEntriesAsGiven) {
  const auto host = machine().host_c("settings.zip");
  plx::testing::settings_archive()
      .category("Scan_Tasks")
      .category("Firewall", "")
      .file("rider5.ini", "[Common]\r\nPasswordMask=2049\r\n")
      .file("USRDIR\\datascan.json", "{}")
      .write(host);
  const auto entries = Entries(host);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"settings.manifest",
                                                             "[Settings]\r\nFirewall=\r\nScan_Tasks=1\r\n"}));
  EXPECT_EQ(entries[1].first, "rider5.ini");
  EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"USRDIR\\datascan.json", "{}"}));

  ASSERT_EQ(plx::packers::UnzipFileToDirectory(L"C:\\settings.zip", L"C:\\Staging"), plx::packers::kUnzipOk);
  EXPECT_EQ(MachineFileText(L"C:\\Staging\\USRDIR\\datascan.json"), "{}");
  EXPECT_EQ(plx::ini::read_string(L"C:\\Staging\\settings.manifest", L"Settings", L"Scan_Tasks", L""), L"1");
}

TEST_F(SettingsArchive, TheUnzipRefusesEveryHostileEntryButTheSecondOfAName) {
  int n = 0;
  for (const auto& hostile : plx::testing::hostile_settings_entries()) {
    SCOPED_TRACE(hostile.front().name);
    const std::string name = "hostile" + std::to_string(n++) + ".zip";
    plx::testing::settings_archive archive;
    archive.category("FileSystemShield");
    for (const auto& e : hostile) archive.entry(e);
    archive.write(machine().host_c(name));
    const std::wstring target = L"C:\\Staging" + std::to_wstring(n);
    const std::uint32_t result =
        plx::packers::UnzipFileToDirectory(L"C:\\" + std::wstring(name.begin(), name.end()), target);
    if (hostile.size() == 2) {
      // Unpacked, the second over the first: an import finds such a name itself.
      EXPECT_EQ(result, plx::packers::kUnzipOk);
      EXPECT_EQ(MachineFileText(target + L"\\FileSystemShield.ini"), "[a]\r\nb=2\r\n");
    } else {
      EXPECT_NE(result, plx::packers::kUnzipOk);
    }
    EXPECT_FALSE(std::filesystem::exists(machine().host_c("x.ini")));
    EXPECT_FALSE(std::filesystem::exists(machine().host_c("abs.ini")));
    EXPECT_FALSE(std::filesystem::exists(machine().host_c("drive.ini")));
  }
}

}  // namespace
