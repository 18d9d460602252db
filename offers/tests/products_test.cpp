// The offered products on a machine: Chrome's codes, its presence in the updater's client-state key of
// either root and view, its progress and its launch; the maker's browser's presence; the installed-product
// flags of the remote offer.
#include <gtest/gtest.h>



#include "base/files/directories/directories.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "offers/installed_products.h"
#include "offers/tests/brand_codes.h"
#include "platform/base/wide.h"
#include "settings/product_paths/product_paths.h"

namespace plx::offering {
namespace {

constexpr const wchar_t* kClientState = L"SOFTWARE\\Google\\Update\\ClientState\\{8A69D345-D564-463C-AFF1-A69D9E530F96}";

void SetValue(HKEY root, const std::wstring& path, REGSAM view, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr), 0);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            0);
  RegCloseKey(key);
}

void SetDword(HKEY root, const std::wstring& path, REGSAM view, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr), 0);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)), 0);
  RegCloseKey(key);
}

TEST(MainBrand, ChromeTakesTheMainFamilysCodes) {
  testing::ExpectChromeCodes(branding::kChromeCodesMain, branding::kChromeReactivationMain);
}

class Products : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    manager_.tool_path = L"C:\\Setup\\plxOfferTool.exe";
    for (const std::int32_t id : {1, 3, 4}) manager_.CreateProduct(id);
  }
  Product& product(std::int32_t id) { return *manager_.GetProduct(id); }
  ProductManager manager_;
};

TEST(ChromePresence, ChromeIsFoundInEitherRootAndViewAndKnowsItsPartnerCode) {
  struct Row {
    const char* name;
    HKEY root;
    REGSAM view;
    const wchar_t* value;
    const wchar_t* brand;  // null: none
    bool by_us;
  };
  const Row rows[] = {
      {"machine 32-bit, our code", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"LastInstallerSuccessLaunchCmdLine",
       branding::kChromeCodesMain.kind1_windows10, true},
      {"machine 64-bit, foreign code", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"UninstallString", L"ABCD", false},
      {"user, no brand", HKEY_CURRENT_USER, 0, L"UninstallString", nullptr, false},
      {"user, reactivation code", HKEY_CURRENT_USER, 0, L"LastInstallerSuccessLaunchCmdLine",
       branding::kChromeReactivationXal, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    plx::testing::temp_machine machine;
    GoogleChrome chrome;
    bool by_us = !row.by_us;
    EXPECT_FALSE(chrome.CheckPresence(&by_us));
    EXPECT_EQ(by_us, !row.by_us) << "untouched when absent";
    SetValue(row.root, kClientState, row.view, L"other", L"x");
    EXPECT_FALSE(chrome.CheckPresence(&by_us)) << "a key without either value";
    SetValue(row.root, kClientState, row.view, row.value, L"C:\\c.exe");
    if (row.brand) SetValue(row.root, kClientState, row.view, L"brand", row.brand);
    EXPECT_TRUE(chrome.CheckPresence(&by_us));
    EXPECT_EQ(by_us, row.by_us);
    EXPECT_TRUE(chrome.CheckPresence(nullptr));
  }
}

TEST_F(Products, TheUpdatersProgressFillsDownloadThenInstallation) {
  DWORD percent = 99;
  EXPECT_FALSE(product(1).GetInstallProgress(&percent));
  EXPECT_EQ(percent, 99u);
  SetDword(HKEY_CURRENT_USER, kClientState, 0, L"InstallProgressPercent", 40);
  EXPECT_FALSE(product(1).GetInstallProgress(&percent)) << "only the machine's key counts";
  SetDword(HKEY_LOCAL_MACHINE, kClientState, KEY_WOW64_64KEY, L"DownloadProgressPercent", 40);
  EXPECT_TRUE(product(1).GetInstallProgress(&percent));
  EXPECT_EQ(percent, 30u);
  SetDword(HKEY_LOCAL_MACHINE, kClientState, KEY_WOW64_64KEY, L"InstallProgressPercent", 40);
  EXPECT_TRUE(product(1).GetInstallProgress(&percent));
  EXPECT_EQ(percent, 85u);
  EXPECT_FALSE(product(4).GetInstallProgress(&percent));
}

TEST_F(Products, AMachineLaunchCommandGoesToTheRunnerWithoutWaiting) {
  std::vector<std::wstring> started;
  const OfferRunner runner = [&](const std::wstring& program, const std::wstring& arguments, DWORD* code) {
    started.push_back(program + L"|" + arguments + (code ? L"|waits" : L""));
    return true;
  };
  EXPECT_FALSE(product(1).Launch(L"--new", runner));
  SetValue(HKEY_LOCAL_MACHINE, kClientState, KEY_WOW64_64KEY, L"LastInstallerSuccessLaunchCmdLine", L"C:\\c.exe");
  EXPECT_TRUE(product(1).Launch(L"--new", runner));
  SetValue(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", KEY_WOW64_32KEY,
           L"", L"C:\\ie.exe");
  EXPECT_TRUE(product(3).Launch(L"-x", runner));
  EXPECT_EQ(started, (std::vector<std::wstring>{L"C:\\c.exe|--new", L"C:\\ie.exe|-x"}));
}

TEST_F(Products, TheBrowserIsPresentOnlyWhileItsRecordedFolderExists) {
  Product& browser = product(4);
  bool by_us = true;
  EXPECT_FALSE(browser.CheckPresence(&by_us));
  EXPECT_TRUE(by_us);
  SetValue(HKEY_LOCAL_MACHINE, ProductRegistryRoot() + L"\\Browser", KEY_WOW64_32KEY, L"ProgramFolder", L"C:\\B");
  EXPECT_FALSE(browser.CheckPresence(&by_us)) << "the folder is not there";
  ASSERT_TRUE(files::create_directories(L"C:\\B"));
  EXPECT_TRUE(browser.CheckPresence(&by_us));
  EXPECT_FALSE(by_us) << "never installed through a partner code";
  ASSERT_TRUE(RemoveDirectoryW(L"C:\\B"));
  EXPECT_FALSE(browser.CheckPresence(nullptr));
}

TEST_F(Products, InstalledProductFlagsForTheRemoteOffer) {
  wchar_t flags[260];
  std::fill(std::begin(flags), std::end(flags), L'x');
  EXPECT_FALSE(DetectInstalledProducts(nullptr, &manager_));
  ASSERT_TRUE(DetectInstalledProducts(flags, &manager_));
  EXPECT_EQ(std::wstring(flags), L"0000");
  EXPECT_EQ(flags[259], L'\0') << "the whole buffer is cleared";

  SetValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Siber Systems\\RoboForm", KEY_WOW64_32KEY, L"Other", L"x");
  ASSERT_TRUE(DetectInstalledProducts(flags, &manager_));
  EXPECT_EQ(std::wstring(flags), L"0000") << "a key without any of the values";
  SetValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Siber Systems\\RoboForm", KEY_WOW64_32KEY, L"Common AppData Path", L"x");
  ASSERT_TRUE(DetectInstalledProducts(flags, &manager_));
  EXPECT_EQ(std::wstring(flags), L"0100");
}

TEST_F(Products, TheBackupServiceAloneCounts) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = CreateServiceW(manager, L"doradBackUpbackup", L"Backup", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     L"C:\\b.exe", nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  wchar_t flags[260];
  ASSERT_TRUE(DetectInstalledProducts(flags, &manager_));
  EXPECT_EQ(std::wstring(flags), L"0010");
}

}  // namespace
}  // namespace plx::offering
