// The import of a stored settings archive as the run calls it, over a machine with the product installed and
// its settings in INI files of the data folder: the present categories imported, the password mask and the
// four preserved settings, the default copies, the import's scratch folders, and archives that must change
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/files/folders/folders.h"
#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/settings/local_storage_operations.h"
#include "engine/process/tests/logged_lines.h"
#include "offers/local_storage.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "settings/product/convert/import_folders.h"
#include "settings/product/convert/settings_archive.h"
#include "tests/support/product_settings_seed.h"
#include "tests/support/settings_archive.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::Logged;
using testing::LoggedContaining;

// The same folder in two forms: kData is the path as the program sees it, kDataHost the path below
// the drive's root that host_c() takes. They must stay in step, as files written through one are
// read through the other.
const std::wstring kData = L"C:\\ProgramData\\Dorad Software\\Dorad";
const std::string kDataHost = "ProgramData/Dorad Software/Dorad";
const std::string kProgramHost = "Program Files/Dorad Software/Dorad";

// Starts each test with settings whose values differ from the archive's, so that a result shows
// its source: InstallTime is 77 on the machine and 1 in the first test's archive.
class StoredSettings : public testing::state_test {
 protected:
  void SetUp() override {
    state_test::SetUp();
    // The log is emptied here and the threshold lowered to debug, so a test that expects no calls
    // at all covers debug lines too.
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    // With this seed the INI files themselves are the stores, which is why Setting() can read
    // results straight from rider5.ini.
    ASSERT_EQ(plx::testing::SeedUseRegistry(ProductRegistrySubkey(), plx::testing::use_registry_seed::dword_0),
              ERROR_SUCCESS);
    std::filesystem::create_directories(machine().host_c("Defs"));
    repository::testing::UseLocalSettings(config_, kData, L"C:\\Defs");
    Write(kDataHost + "/rider5.ini",
          "[Common]\r\nInstallTime=77\r\nShowChrome=1\r\nPasswordMask=4095\r\n[Languages]\r\nEngine=7\r\n");
    // The key Original exists only in this default copy, so finding it in rider5.ini later proves
    // a reset.
    Write(kProgramHost + "/Setup/settings.ori", "[Common]\r\nPasswordMask=4095\r\nOriginal=1\r\n");
    // config.xml has a default copy beside it and rules.xml has none: a reset restores the first
    // and removes the second.
    Write(kDataHost + "/fw/config.xml", "<current/>");
    Write(kDataHost + "/fw/config.ori", "<original/>");
    Write(kDataHost + "/fw/rules.xml", "<current/>");
    storage_.stored_settings = L"C:\\settings.zip";
  }
  void Write(const std::string& path, const std::string& text) const {
    std::filesystem::create_directories(machine().host_c(path).parent_path());
    write_host(machine().host_c(path), text);
  }
  std::string Read(const std::string& path) const { return read_host(machine().host_c(path)); }
  std::wstring Setting(const wchar_t* section, const wchar_t* key) const {
    return ini::read_string(kData + L"\\rider5.ini", section, key, L"<none>");
  }
  // Every file below the drive with its content, the machine's own folders aside.
  std::map<std::string, std::string> Drive() const {
    // Two such maps compare equal only if no file was added, removed or changed. Empty folders do
    // not show.
    std::map<std::string, std::string> files;
    const auto root = machine().host_c("");
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
      const std::string relative = std::filesystem::relative(it->path(), root).generic_string();
      // Only the two top-level folders match, since the path is relative to the drive's root.
      // Scratch folders in the temporary folder are checked by TempHoldsImportFolders() instead.
      if (relative == "Windows" || relative == "Users") {
        it.disable_recursion_pending();
        continue;
      }
      // The archive is left out because the test itself rewrites it between comparisons.
      if (it->is_regular_file() && relative != "settings.zip") files[relative] = read_host(it->path());
    }
    return files;
  }
  bool TempHoldsImportFolders() const {
    const std::wstring temp = files::get_temp_folder();
    namespace convert = projects::dorad::settings_convert;
    // One remaining folder of the two is enough to return true.
    return GetFileAttributesW(convert::GetStagingFolder(temp).c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetFileAttributesW(convert::GetDefaultsFolder(temp).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  settings::Config config_;
  LocalStorage storage_;
};

TEST_F(StoredSettings, ThePresentCategoriesAreImportedAndTheRestResetToTheirDefaultCopies) {
  plx::testing::settings_archive()
      .category("Scan_Tasks")
      .category("Passwords")
      .category("FileSystemShield")
      .category("Firewall", "")
      .category("Morphisec")
      .file("rider5.ini",
            "[Common]\r\nPasswordMask=2049\r\nInstallTime=1\r\nFromArchive=1\r\n[Languages]\r\nEngine=9\r\n")
      .file("plxResp.dat", "response")
      .file("FileSystemShield.ini", "[FileSystem]\r\nScanOnOpen=1\r\n")
      .file("fw\\config.xml", "<archive/>")
      .write(machine().host_c("settings.zip"));
  ApplyStoredSettings(storage_);

  EXPECT_EQ(Logged("Applying stored settings from 'C:\\settings.zip'", log::level::info), 1u);
  EXPECT_EQ(LoggedContaining("unpackSettingsArchive failed"), 0u);
  EXPECT_EQ(Setting(L"Common", L"FromArchive"), L"1");
  // 2049 is 2048 + 1, so clearing bit 11 (2048) leaves 1.
  EXPECT_EQ(Setting(L"Common", L"PasswordMask"), L"1") << "bit 11 cleared, the rest kept";
  // The archive brings InstallTime=1 and Engine=9 but no ShowChrome: the machine's values must win
  // over the first two and survive the absence of the third.
  EXPECT_EQ(Setting(L"Common", L"InstallTime"), L"77") << "preserved";
  EXPECT_EQ(Setting(L"Common", L"ShowChrome"), L"1") << "preserved";
  EXPECT_EQ(Setting(L"Languages", L"Engine"), L"7") << "preserved";
  EXPECT_EQ(Read(kDataHost + "/plxResp.dat"), "response");
  EXPECT_EQ(Read(kDataHost + "/FileSystemShield.ini"), "[FileSystem]\r\nScanOnOpen=1\r\n")
      << "INI files are the stores";
  // The file held <current/> and the archive carries <archive/>, so <original/> shows a reset,
  // neither an import nor an untouched file.
  EXPECT_EQ(Read(kDataHost + "/fw/config.xml"), "<original/>") << "Firewall not imported";
  EXPECT_FALSE(std::filesystem::exists(machine().host_c(kDataHost + "/fw/rules.xml"))) << "no default copy";
  EXPECT_FALSE(TempHoldsImportFolders());
}

TEST_F(StoredSettings, WithoutTheMainSettingsTheStoreIsResetAndAMaskThatIsNoNumberStays) {
  Write(kDataHost + "/rider5.ini", "[Common]\r\nInstallTime=77\r\nPasswordMask=x\r\n");
  // Neither the Scan_Tasks category nor rider5.ini is in this archive, so the main settings take
  // the reset path.
  plx::testing::settings_archive().category("Passwords").file("plxResp.dat", "r").write(
      machine().host_c("settings.zip"));
  ApplyStoredSettings(storage_);
  EXPECT_EQ(Setting(L"Common", L"Original"), L"1") << "reset to settings.ori";
  EXPECT_EQ(Setting(L"Common", L"InstallTime"), L"77") << "written back";
  // 4095 still has bit 11 set; clearing it would have given 2047.
  EXPECT_EQ(Setting(L"Common", L"PasswordMask"), L"4095") << "the mask of settings.ori, read after the reset";
  EXPECT_FALSE(TempHoldsImportFolders());

  // A mask that does not read as a number is left as it is.
  Write(kDataHost + "/rider5.ini", "[Common]\r\nPasswordMask=x\r\n");
  plx::testing::settings_archive()
      .category("Scan_Tasks")
      .category("Passwords")
      .file("rider5.ini", "[Common]\r\nPasswordMask=x\r\n")
      .write(machine().host_c("settings.zip"));
  ApplyStoredSettings(storage_);
  EXPECT_EQ(Setting(L"Common", L"PasswordMask"), L"x");
}

TEST_F(StoredSettings, ArchivesThatDoNotUnpackWholeOrNameNoCategoryChangeNothing) {
  // Without an archive nothing is logged at all.
  storage_.stored_settings = L"C:\\missing.zip";
  ApplyStoredSettings(storage_);
  // This check has to come before the other archives are applied, because the recorded calls add
  // up over the test.
  EXPECT_EQ(log::testing::calls_snapshot().size(), 0u);

  storage_.stored_settings = L"C:\\settings.zip";
  // Taken once for all rounds, so a change made by any archive fails its own round.
  const auto before = Drive();
  // The third element is a placeholder that is never written: the damaged file takes its round.
  std::vector<plx::testing::settings_archive> archives(3);
  archives[0].category("Scan_Tasks").without_manifest().file("rider5.ini", "[Common]\r\nx=1\r\n");
  archives[1].category("Firewall", "").file("fw\\config.xml", "<archive/>");  // no category present
  for (const auto& hostile : plx::testing::hostile_settings_entries()) {
    plx::testing::settings_archive a;
    // A valid category and settings file accompany the hostile entries, so importing the good part
    // alone would also show up as a change.
    a.category("Scan_Tasks").category("FileSystemShield").file("rider5.ini", "[Common]\r\nx=1\r\n");
    for (const auto& e : hostile) a.entry(e);
    archives.push_back(a);
  }
  int n = 0;
  for (const auto& a : archives) {
    SCOPED_TRACE(n++);
    // n was already raised in the trace above, so 3 means the third round, archives[2], whose
    // trace reads 2.
    if (n == 3) {
      // The text starts with a ZIP signature but has no archive structure after it.
      Write("settings.zip", "PK\x03\x04 damaged");
    } else {
      a.write(machine().host_c("settings.zip"));
    }
    ApplyStoredSettings(storage_);
    EXPECT_EQ(Drive(), before);
    EXPECT_FALSE(TempHoldsImportFolders());
  }
  EXPECT_EQ(LoggedContaining("unpackSettingsArchive failed"), 0u);
}

}  // namespace
}  // namespace plx::mervik
