#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/root/brand.h"
#include "base/root/brand/product_folders.h"
#include "base/root/queries/process_queries.h"
#include "platform/machine/environment/environment.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace plx::root {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kRoot = L"Software\\DORAD Software\\Dorad";

class product_folders_test : public testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    detail::forget_brand();
    DetermineBrand(product_registry_root_buffer(), kProductRootCapacity);
    detail::reset_product_folders();
    SetEnvironmentVariableW(L"TEMP", L"C:\\Windows\\Temp");
  }
  void TearDown() override {
    detail::reset_product_folders();
    machine_test::TearDown();
  }

  void set_string(const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &key, nullptr),
              0);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              0);
    RegCloseKey(key);
  }
  void set_dword(const std::wstring& subkey, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              0);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)), 0);
    RegCloseKey(key);
  }
  fs::path host(const std::wstring& windows_path) {
    std::string narrow(windows_path.begin(), windows_path.end());
    if (narrow.rfind("C:\\", 0) == 0) narrow = narrow.substr(3);
    for (char& c : narrow) {
      if (c == '\\') c = '/';
    }
    return machine().host_c(narrow);
  }
  void make_file(const std::wstring& windows_path) {
    fs::create_directories(host(windows_path).parent_path());
    std::FILE* f = std::fopen(host(windows_path).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::wstring main_folder() {
    std::wstring path;
    EXPECT_EQ(GetModulePath(nullptr, path, false), 0u);
    return path.substr(0, path.find_last_of(L'\\'));
  }
};

TEST_F(product_folders_test, ModeZeroCreatesTemporaryAndProductFolders) {
  ResolveFolders(0);
  ResolveProductFolders(0);
  const ProductFolderSet& f = ProductFolders();
  EXPECT_EQ(f.temporary, L"C:\\Windows\\Temp\\_dorad_");
  EXPECT_TRUE(fs::is_directory(host(f.temporary)));
  // An elevated process prepares the subfolder for low-integrity processes.
  EXPECT_TRUE(fs::is_directory(host(f.temporary + L"\\unp_low")));
  // No program folder with the marker file anywhere: the main program's folder, its DATA below it.
  EXPECT_EQ(f.program, main_folder());
  EXPECT_EQ(f.data, main_folder() + L"\\DATA");
  EXPECT_EQ(f.main_ini, f.data + L"\\rider5.ini");
  EXPECT_EQ(f.journal, f.data + L"\\journal");
  EXPECT_EQ(f.firewall_data, f.data + L"\\fw");
  EXPECT_TRUE(f.certificate_file.empty());
  EXPECT_EQ(f.journal_utf8, std::string(f.journal.begin(), f.journal.end()));
}

TEST_F(product_folders_test, ModeFourCreatesNothing) {
  ResolveFolders(4);
  ResolveProductFolders(4);
  const ProductFolderSet& f = ProductFolders();
  EXPECT_EQ(f.temporary, L"C:\\Windows\\Temp\\_dorad_");
  EXPECT_FALSE(fs::exists(host(f.temporary)));
  EXPECT_EQ(f.log, f.data + L"\\log");
}

// An ordinary user may create folders in the Windows folder's Temp before an elevated process comes: the
// elevated process takes a folder of its own beside one it finds there.
TEST_F(product_folders_test, AnElevatedProcessTakesNoFolderItFindsInTheSharedTemp) {
  const std::wstring planted = L"C:\\Windows\\Temp\\_dorad_";
  fs::create_directories(host(planted + L"\\unp_low"));
  ResolveFolders(0);
  std::wstring taken = ProductFolders().temporary;
  EXPECT_NE(taken, planted);
  EXPECT_EQ(taken.rfind(planted, 0), 0u) << "beside it, under the brand's name";
  EXPECT_EQ(taken.size() - taken.rfind(L'\\') - 1, 15u);
  EXPECT_TRUE(fs::is_directory(host(taken)));
  EXPECT_TRUE(fs::is_directory(host(taken + L"\\unp_low"))) << "prepared in its own folder";

  // Creating nothing: a name that nobody holds yet.
  detail::reset_product_folders();
  ResolveFolders(4);
  taken = ProductFolders().temporary;
  EXPECT_NE(taken, planted);
  EXPECT_EQ(taken.rfind(planted, 0), 0u);
  EXPECT_FALSE(fs::exists(host(taken)));

  // A folder of the user's own profile is no shared place: it is taken as it is.
  detail::reset_product_folders();
  const std::wstring own = L"C:\\Users\\User\\AppData\\Local\\Temp";
  fs::create_directories(host(own + L"\\_dorad_"));
  SetEnvironmentVariableW(L"TEMP", own.c_str());
  ResolveFolders(0);
  EXPECT_EQ(ProductFolders().temporary, own + L"\\_dorad_");
}

class product_folders_unelevated_test : public product_folders_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.elevated = false;
    return p;
  }
};

TEST_F(product_folders_unelevated_test, AnOrdinaryProcessTakesTheSharedTempFolderAsItIs) {
  fs::create_directories(host(L"C:\\Windows\\Temp\\_dorad_"));
  ResolveFolders(0);
  EXPECT_EQ(ProductFolders().temporary, L"C:\\Windows\\Temp\\_dorad_");
}

TEST_F(product_folders_test, RegistryValuesWithFallbacks) {
  make_file(L"C:\\Program Files\\Dorad\\plxCmnOS.dll");
  make_file(L"C:\\ProgramData\\Dorad\\rider5.ini");
  set_string(kRoot, L"ProgramFolder", L"C:\\Program Files\\Dorad\\");
  set_string(kRoot, L"DataFolder", L"C:\\ProgramData\\Dorad");
  set_string(kRoot, L"LogFolder", L"C:\\Logs\\ \t\r\n");
  set_string(kRoot, L"TempFolder", L"C:\\Work\\Temp");
  set_string(kRoot, L"CertificateFile", L"C:\\certs\\root.cer");
  ResolveFolders(0);
  ResolveProductFolders(0);
  const ProductFolderSet& f = ProductFolders();
  EXPECT_EQ(f.program, L"C:\\Program Files\\Dorad");
  EXPECT_EQ(f.data, L"C:\\ProgramData\\Dorad");
  EXPECT_EQ(f.main_ini, L"C:\\ProgramData\\Dorad\\rider5.ini");
  EXPECT_EQ(f.temporary, L"C:\\Work\\Temp");  // taken as it stands, not checked
  EXPECT_EQ(f.log, L"C:\\Logs");
  EXPECT_TRUE(fs::is_directory(host(f.log)));
  EXPECT_EQ(f.certificate_file, L"C:\\certs\\root.cer");
  EXPECT_EQ(f.chest, L"C:\\ProgramData\\Dorad\\chest");
}

TEST_F(product_folders_test, ReadFolderSettingChecks) {
  make_file(L"C:\\Base\\sub\\needed.txt");
  const wchar_t* const needed[] = {L"needed.txt"};
  std::wstring folder;
  // The value fails its check: the fallback with the subfolder is tried.
  set_string(L"Software\\Test", L"Folder", L"C:\\Elsewhere");
  EXPECT_EQ(ReadFolderSetting(folder, L"Folder", L"Software\\Test", L"C:\\Base", L"sub", needed, 1, nullptr), 0u);
  EXPECT_EQ(folder, L"C:\\Base\\sub");
  // Only the fallback itself is a directory.
  EXPECT_EQ(ReadFolderSetting(folder, L"Missing", L"Software\\Test", L"C:\\Base", L"nothere", nullptr, 0, nullptr),
            0u);
  EXPECT_EQ(folder, L"C:\\Base");
  // Nothing qualifies.
  EXPECT_EQ(ReadFolderSetting(folder, L"Missing", L"Software\\Test", L"C:\\Nope", L"sub", needed, 1, nullptr), 3u);
  EXPECT_TRUE(folder.empty());
  // -1 creates the value's folder.
  EXPECT_EQ(ReadFolderSetting(folder, L"Folder", L"Software\\Test", nullptr, L"", nullptr, -1, nullptr), 0u);
  EXPECT_EQ(folder, L"C:\\Elsewhere");
  EXPECT_TRUE(fs::is_directory(host(folder)));
}

TEST_F(product_folders_test, CreateFolderResults) {
  EXPECT_EQ(CreateFolderWithRules(L"C:\\NewFolder", L"O:BAG:BAD:(A;CIOI;DTFW;;;BU)"), 1);
  EXPECT_EQ(CreateFolderWithRules(L"C:\\NewFolder", nullptr), -1);
  EXPECT_EQ(CreateFolderWithRules(L"C:\\Missing\\Parent\\Child", nullptr), 0);
}

TEST_F(product_folders_test, StorageSwitch) {
  const std::wstring properties = std::wstring(kRoot) + L"\\properties";
  const std::wstring key_path = properties + L"\\settings";
  std::wstring path;
  // Off: the main INI file (its name while no folder is resolved).
  EXPECT_EQ(UseRegistryStorage(path), 0);
  EXPECT_EQ(path, L"rider5.ini");

  detail::reset_product_folders();
  set_dword(properties, L"UseRegistry", 1);
  make_file(L"C:\\Program Files\\Dorad\\plxCmnOS.dll");
  fs::create_directories(host(L"C:\\ProgramData\\Dorad"));
  set_string(kRoot, L"ProgramFolder", L"C:\\Program Files\\Dorad");
  set_string(kRoot, L"DataFolder", L"C:\\ProgramData\\Dorad");
  ResolveFolders(4);
  // Registry storage: the data folder need only exist, no INI file in it.
  EXPECT_EQ(ProductFolders().data, L"C:\\ProgramData\\Dorad");
  // On, no key and no INI file: the registry, even before the key exists.
  EXPECT_EQ(UseRegistryStorage(path), 1);
  EXPECT_EQ(path, key_path);

  // On, no key, but the INI file exists: the settings stay in the file.
  make_file(ProductFolders().main_ini);
  EXPECT_EQ(UseRegistryStorage(path), 0);
  EXPECT_EQ(path, ProductFolders().main_ini);

  // Once the key has been opened the answer is the registry from then on.
  set_dword(key_path, L"Any", 1);
  EXPECT_EQ(UseRegistryStorage(path), 1);
  EXPECT_EQ(path, key_path);
}

}  // namespace
}  // namespace plx::root
