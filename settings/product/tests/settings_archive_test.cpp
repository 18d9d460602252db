// The settings archive import's operations over a machine with the product installed, run as LocalSystem
// with Bob logged on: the manifest's categories, the files of the present categories at their places (INI
// files as registry stores while the product keeps its settings there), the download proxy, the default
// copies, and the import's scratch folders. The engine's procedure with the password mask and the preserved
// settings is tested with the engine (local_storage_operations_test).
#include "settings/product/convert/settings_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/files/folders/folders.h"
#include "packages/archive/tests/archive_writers.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "settings/product/convert/import_folders.h"
#include "settings/product/tests/product_fixture.h"
#include "system/processes/security/file_security.h"
#include "tests/support/session_users.h"
#include "tests/support/settings_archive.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace conv = plx::projects::dorad::settings_convert;
using conv::ConfigInfo;
using conv::ConfigInfos;
using namespace plx::settings::testing;
using plx::testing::use_registry_seed;

const std::wstring k_data = L"C:\\ProgramData\\Dorad Software\\Dorad";
const std::wstring k_program = plx::mervik::testing::kProgramFolder;
const std::wstring k_bob_folder = L"C:\\Users\\Bob\\AppData\\Local\\Dorad Software\\Dorad";
constexpr std::uint32_t k_untouched = 0xA5A5A5A5;

class SettingsArchiveImport : public plx::mervik::testing::state_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    plx::testing::add_session_user(p, "Bob", "S-1-5-21-3623811015-3361044348-30300820-1003", 1);
    return p;
  }
  void SetUp() override {
    state_test::SetUp();
    plx::log::testing::calls().clear();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
    for (const char* folder : {"ProgramData/Dorad Software/Dorad/fw", "Users/Bob/AppData/Local"}) {
      std::filesystem::create_directories(machine().host_c(folder));
    }
    seed(use_registry_seed::dword_1);
  }
  void seed(use_registry_seed value) {
    ASSERT_EQ(plx::testing::SeedUseRegistry(ProductRegistrySubkey(), value), ERROR_SUCCESS);
  }
  // The archive written at C:\<name>.
  std::wstring archive(const plx::testing::settings_archive& a, const std::string& name = "settings.zip") {
    a.write(machine().host_c(name));
    return L"C:\\" + std::wstring(name.begin(), name.end());
  }
  // Files below a host folder, relative, "/" between parts.
  std::vector<std::string> tree(const std::string& folder) {
    std::vector<std::string> found;
    const auto root = machine().host_c(folder);
    if (!std::filesystem::exists(root)) return found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) found.push_back(std::filesystem::relative(e.path(), root).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(SettingsArchiveImport, TheManifestsNonEmptyKeysOfKnownCategoriesAreTheCategories) {
  const std::wstring zip = archive(plx::testing::settings_archive()
                                       .category("Scan_Tasks")
                                       .category("FileSystemShield", "x")
                                       .category("Firewall", "")
                                       .category("NoSuchCategory")
                                       .category("UserCfg")
                                       .file("USRDIR\\datascan.json", "{}"));
  std::uint32_t categories = k_untouched;
  conv::ExtractSettingsArchive(zip, L"C:\\Stage\\Inner", categories);
  EXPECT_EQ(categories, 0x1u | 0x2u | 0x40000000u);
  EXPECT_EQ(read_file(L"C:\\Stage\\Inner\\USRDIR\\datascan.json"), "{}");

  // Unpacked whole but without a manifest: no category.
  categories = k_untouched;
  conv::ExtractSettingsArchive(archive(plx::testing::settings_archive().without_manifest().file("a.ini", ""), "b.zip"),
                               L"C:\\Stage2", categories);
  EXPECT_EQ(categories, 0u);
}

TEST_F(SettingsArchiveImport, AnArchiveThatDoesNotUnpackWholeLeavesTheCategoriesAndNothingOutside) {
  plx::packers::test::WriteMachineFile(L"C:\\damaged.zip", {'P', 'K', 3, 4, 'x'});
  std::uint32_t categories = k_untouched;
  conv::ExtractSettingsArchive(L"C:\\damaged.zip", L"C:\\Stage", categories);
  EXPECT_EQ(categories, k_untouched);
  conv::ExtractSettingsArchive(L"C:\\missing.zip", L"C:\\Stage", categories);
  EXPECT_EQ(categories, k_untouched);

  int n = 0;
  for (const auto& hostile : plx::testing::hostile_settings_entries()) {
    SCOPED_TRACE(hostile.front().name);
    plx::testing::settings_archive a;
    a.category("FileSystemShield");
    for (const auto& e : hostile) a.entry(e);
    const std::wstring staging = L"C:\\Hostile" + std::to_wstring(++n);
    conv::ExtractSettingsArchive(archive(a, "hostile" + std::to_string(n) + ".zip"), staging, categories);
    EXPECT_EQ(categories, k_untouched);
  }
  for (const char* outside : {"x.ini", "abs.ini", "drive.ini"}) {
    EXPECT_FALSE(std::filesystem::exists(machine().host_c(outside))) << outside;
  }
}

TEST_F(SettingsArchiveImport, OnlyRequestedCategoriesThatTheManifestNamesAreListedInBitOrder) {
  const std::wstring zip = archive(plx::testing::settings_archive()
                                       .category("SiteBlocking")
                                       .category("WebShield")
                                       .category("Firewall", "")
                                       .category("GlobalExclusions")
                                       .category("Morphisec"));
  std::uint32_t categories = 0;
  conv::ExtractSettingsArchive(zip, L"C:\\Stage", categories);
  const std::wstring manifest = conv::GetManifestPath(L"C:\\Stage");
  EXPECT_EQ(manifest, L"C:\\Stage\\settings.manifest");
  const struct {
    std::uint32_t asked;
    ConfigInfos configs;
  } cases[] = {
      {0, {}},
      {0x1008, {{L"WebShield.ini", L""}, {L"WebShield.ini", L""}}},  // both categories, the file twice
      {0x4000 | 0x20000, {{L"exclusions.ini", L""}}},                // Firewall's key is empty
      {0x8 | 0x20000 | 0x800000, {{L"WebShield.ini", L""}, {L"exclusions.ini", L""}}},
      {0x2, {}},  // asked, not in the manifest
  };
  for (const auto& c : cases) EXPECT_EQ(conv::GetConfigsToImport(manifest, c.asked), c.configs) << c.asked;
}

TEST_F(SettingsArchiveImport, FilesReachTheirPlacesAndIniFilesBecomeRegistryStores) {
  const std::wstring staging = L"C:\\Stage";
  plx::testing::settings_archive a;
  a.category("Scan_Tasks").category("FileSystemShield").category("AntiSpamShield").category("WebShield");
  a.category("GlobalExclusions").category("SDS").category("Proxy");
  a.file("rider5.ini", "[Common]\r\nPasswordMask=2049\r\n")
      .file("FileSystemShield.ini", "[FileSystem]\r\nScanOnOpen=1\r\n")
      .file("AntiSpamShield.ini", "[Spam]\r\nLevel=3\r\n")
      .file("Spamconf\\approvedsenders", "a@example.test\r\n")
      .file("exclusions.ini", "[Paths]\r\nP1=C:\\x\r\n")
      .file("tmp_proxy.ini", "[Proxy]\r\nHost=proxy.test\r\n")
      .file("USRDIR\\datascan.json", "{\"a\":1}")
      .file("USRDIR\\datascan_processes.json", "[]");
  std::uint32_t categories = 0;
  conv::ExtractSettingsArchive(archive(a), staging, categories);
  write_file(k_data + L"\\WebShield.ini", "[Old]\r\nx=1\r\n");
  write_file(k_data + L"\\FileSystemShield.ini", "[Old]\r\nx=1\r\n");
  write_file(k_data + L"\\Spamconf", "");  // a file where the folder goes: that entry alone fails
  DeleteFileW((k_data + L"\\Spamconf").c_str());

  conv::ImportConfigs(staging, conv::GetConfigsToImport(conv::GetManifestPath(staging), categories));

  EXPECT_EQ(values_of(L"FileSystemShield\\FileSystem"), (std::map<std::wstring, std::wstring>{{L"ScanOnOpen", L"1"}}));
  EXPECT_FALSE(key_exists(L"FileSystemShield\\Old")) << "the store mirrors the file";
  EXPECT_EQ(values_of(L"settings\\Common"), (std::map<std::wstring, std::wstring>{{L"PasswordMask", L"2049"}}));
  EXPECT_EQ(values_of(L"exclusions\\Paths"), (std::map<std::wstring, std::wstring>{{L"P1", L"C:\\x"}}));
  EXPECT_FALSE(key_exists(L"tmp_proxy")) << "the proxy file is no store";
  EXPECT_EQ(read_file(k_data + L"\\tmp_proxy.ini"), "[Proxy]\r\nHost=proxy.test\r\n");
  EXPECT_EQ(read_file(k_data + L"\\Spamconf\\approvedsenders"), "a@example.test\r\n");
  EXPECT_EQ(read_file(k_bob_folder + L"\\datascan.json"), "{\"a\":1}");
  EXPECT_EQ(read_file(k_bob_folder + L"\\datascan_processes.json"), "[]");
  // The merged INI files are gone, WebShield.ini (missing in the archive) removed, no copy beside a target.
  EXPECT_EQ(tree("ProgramData/Dorad Software/Dorad"),
            (std::vector<std::string>{"Spamconf/approvedsenders", "tmp_proxy.ini"}));
  EXPECT_EQ(logged("failed"), 0u);
}

TEST_F(SettingsArchiveImport, WithoutTheRegistryTheCopiedIniFilesAreTheStores) {
  seed(use_registry_seed::dword_0);
  CreateDirectoryW(L"C:\\Stage", nullptr);
  write_file(L"C:\\Stage\\FileSystemShield.ini", "[FileSystem]\r\nScanOnOpen=1\r\n");
  conv::ImportConfigs(L"C:\\Stage", {{L"FileSystemShield.ini", L""}});
  EXPECT_EQ(read_file(k_data + L"\\FileSystemShield.ini"), "[FileSystem]\r\nScanOnOpen=1\r\n");
  EXPECT_FALSE(key_exists(L"FileSystemShield"));
}

TEST_F(SettingsArchiveImport, AStoreThatCannotBeWrittenIsLoggedAndTheRestImported) {
  CreateDirectoryW(L"C:\\Stage", nullptr);
  // Sections nested deeper than the INI reader takes: the file does not load.
  const std::string deep = "[" + std::string(70, '.') + "]\r\nx=1\r\n";
  write_file(L"C:\\Stage\\FileSystemShield.ini", deep);
  write_file(L"C:\\Stage\\zud_lconfig.xml", "<x/>");
  conv::ImportConfigs(L"C:\\Stage", {{L"FileSystemShield.ini", L""}, {L"zud_lconfig.xml", L""}});
  EXPECT_EQ(logged("import FileSystemShield failed"), 1u);
  EXPECT_EQ(read_file(k_data + L"\\FileSystemShield.ini"), deep) << "left in place";
  EXPECT_EQ(read_file(k_data + L"\\zud_lconfig.xml"), "<x/>");
}

TEST_F(SettingsArchiveImport, TheProxyReplacesTheSetupFoldersOnlyWhenTheArchiveBroughtOne) {
  const std::wstring setup_proxy = conv::GetSetupProxyIniPath(k_program);
  EXPECT_EQ(setup_proxy, k_program + L"\\setup\\Proxy.ini");
  write_file(setup_proxy, "[Proxy]\r\nHost=old.test\r\n");

  conv::FinishImport(conv::k_proxy_category);
  EXPECT_EQ(read_file(setup_proxy), "[Proxy]\r\nHost=old.test\r\n") << "no file in the archive";

  write_file(conv::GetTempProxyIniPath(k_data), "[Proxy]\r\nHost=new.test\r\n");
  conv::FinishImport(0x2);
  EXPECT_EQ(read_file(setup_proxy), "[Proxy]\r\nHost=old.test\r\n") << "the category not imported";
  conv::FinishImport(conv::k_proxy_category);
  EXPECT_EQ(read_file(setup_proxy), "[Proxy]\r\nHost=new.test\r\n");
  EXPECT_FALSE(file_exists(k_data + L"\\tmp_proxy.ini"));
  EXPECT_FALSE(file_exists(setup_proxy + L".imexnew"));
}

TEST_F(SettingsArchiveImport, FilesWithADefaultCopyThatWereNotImportedAreResetOrRemoved) {
  std::filesystem::create_directories(machine().host_c("Program Files/Dorad Software/Dorad/Setup"));
  write_file(k_program + L"\\Setup\\settings.ori", "[Common]\r\nPasswordMask=1\r\n");
  for (const char* name : {"config", "networks", "ports"}) {
    const std::wstring base = k_data + L"\\fw\\" + std::wstring(name, name + std::strlen(name));
    write_file(base + L".xml", "<current/>");
    write_file(base + L".ori", "<original/>");
  }
  write_file(k_data + L"\\fw\\rules.xml", "<current/>");  // no default copy of it

  const std::wstring defaults = conv::GetDefaultsFolder(L"C:\\Temp");
  EXPECT_EQ(defaults, L"C:\\Temp\\ImexDefaults");
  const ConfigInfos staged = conv::CollectMissingDefaults({{L"fw\\ports.xml", L""}, {L"x.ini", L""}}, defaults);
  const ConfigInfos expected = {{L"fw\\config.xml", L""}, {L"fw\\macaddr.db", L""}, {L"fw\\networks.xml", L""},
                                {L"fw\\rules.xml", L""},  {L"fw\\templates.xml", L""}, {L"rider5.ini", L""}};
  EXPECT_EQ(staged, expected);
  EXPECT_EQ(read_file(defaults + L"\\fw\\config.xml"), "<original/>");
  EXPECT_FALSE(file_exists(defaults + L"\\fw\\rules.xml"));

  conv::ImportConfigs(defaults, staged);
  EXPECT_EQ(read_file(k_data + L"\\fw\\config.xml"), "<original/>");
  EXPECT_EQ(read_file(k_data + L"\\fw\\networks.xml"), "<original/>");
  EXPECT_EQ(read_file(k_data + L"\\fw\\ports.xml"), "<current/>") << "imported, not reset";
  EXPECT_FALSE(file_exists(k_data + L"\\fw\\rules.xml"));
  EXPECT_EQ(values_of(L"settings\\Common"), (std::map<std::wstring, std::wstring>{{L"PasswordMask", L"1"}}));

  // Every row imported: nothing staged.
  ConfigInfos all;
  for (const auto& [file, copy] : conv::GetDefaultCopies()) all.push_back(file);
  EXPECT_TRUE(conv::CollectMissingDefaults(all, L"C:\\Temp\\Other").empty());
  EXPECT_TRUE(conv::StageDefaults({{L"no default.xml", L""}}, L"C:\\Temp\\Other").empty());
}

TEST_F(SettingsArchiveImport, ScratchFoldersAreMadeNewForAdministratorsOnlyAndLinksRemovedAsLinks) {
  const std::wstring temp = plx::files::get_temp_folder();
  const std::wstring staging = conv::GetStagingFolder(temp);
  EXPECT_EQ(staging.substr(staging.size() - 12), L"\\ImexArchive");
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Kept", nullptr));
  write_file(L"C:\\Kept\\precious.txt", "keep");

  const struct {
    const char* name;
    void (*leave)(const std::wstring&);
  } leftovers[] = {
      {"nothing", [](const std::wstring&) {}},
      {"a folder with files", [](const std::wstring& p) {
         CreateDirectoryW(p.c_str(), nullptr);
         CreateDirectoryW((p + L"\\sub").c_str(), nullptr);
         write_file(p + L"\\sub\\old.ini", "x");
       }},
      {"a file", [](const std::wstring& p) { write_file(p, "x"); }},
      {"a link to a folder", [](const std::wstring& p) {
         ASSERT_TRUE(CreateSymbolicLinkW(p.c_str(), L"C:\\Kept", SYMBOLIC_LINK_FLAG_DIRECTORY));
       }},
  };
  for (const auto& left : leftovers) {
    SCOPED_TRACE(left.name);
    left.leave(staging);
    ASSERT_TRUE(conv::MakeImportFolder(staging)) << GetLastError();
    const DWORD attributes = GetFileAttributesW(staging.c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(plx::systools::IsWritableOnlyByAdministrators(staging));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((staging + L"\\*").c_str(), &found);
    std::size_t entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
      do entries += std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..";
      while (FindNextFileW(search, &found));
      FindClose(search);
    }
    EXPECT_EQ(entries, 0u) << "new and empty";
    {
      const conv::ImportFolderGuard remove(staging);
    }
    EXPECT_EQ(GetFileAttributesW(staging.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_EQ(read_file(L"C:\\Kept\\precious.txt"), "keep") << "what the link pointed to stays";
}

}  // namespace
