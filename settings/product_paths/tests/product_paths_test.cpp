#include "settings/product_paths/product_paths.h"

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::branding::Brand;
using plx::branding::Product;

class ProductPaths : public plx::testing::machine_test {};

TEST_F(ProductPaths, RegistryNamesOfTheFamily) {
  const struct {
    Brand brand;
    Product product;
    const wchar_t* name;
  } cases[] = {
      {Brand::xal, Product::av, L"Dorad"},  // the running product's short name, whatever the brand
      {Brand::dorad, Product::vpn, L"Vantrel"},    {Brand::xal, Product::vpn, L"Selvon"},
      {Brand::brenna, Product::vpn, L"Zeq! Pro VPN"}, {Brand::yelda, Product::vpn, L"VPN"},
      {Brand::tolvar, Product::vpn, L"VPN"},       {Brand::pelmor, Product::vpn, L""},
      {Brand::xal, Product::zolt, L"Trimso"},      {Brand::yelda, Product::zolt, L"Cleanup"},
      {Brand::tolvar, Product::zolt, L"Utilities"}, {Brand::brenna, Product::zolt, L""},
      {Brand::pelmor, Product::zgux, L"Ambrel"},   {Brand::dorad, Product::zwex, L"Brixel"},
      {Brand::dorad, Product::znolt, L"Trazon"},   {Brand::pelmor, Product::znolt, L"Lirra"},
      {Brand::yelda, Product::znolt, L""},         {Brand::dorad, Product::zyrd, L"Fennic"},
      {Brand::dorad, Product::lumic, L"Lumic"},    {Brand::dorad, Product::zdwc, L"Dustwell"},
      {Brand::dorad, Product::zwl, L"Dustwell"},   {Brand::dorad, Product::suite, L"Suite"},
      {Brand::dorad, Product::family, L"Family"},  {Brand::dorad, Product::clear, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.product));
    EXPECT_EQ(ProductRegistryName(c.brand, c.product), c.name);
  }
}

TEST_F(ProductPaths, SubkeysAndNamesOfTheRunningProduct) {
  EXPECT_EQ(ProductRegistryRoot(), L"SOFTWARE\\Dorad Software");
  EXPECT_EQ(ProductRegistrySubkey(), L"SOFTWARE\\Dorad Software\\Dorad");
  EXPECT_EQ(ProductPropertiesSubkey(), L"SOFTWARE\\Dorad Software\\Dorad\\properties");
  EXPECT_EQ(ProductPersistentStorageName(), L"DoradPersistentStorage");
  EXPECT_EQ(ProductRegistrySubkeyFor(L"xal-zolt"), L"SOFTWARE\\XAL\\Trimso");
  EXPECT_EQ(ProductRegistrySubkeyFor(L"xal-lumic"), L"SYSTEM\\Software\\XAL\\Lumic");
  EXPECT_EQ(ProductRelativeFolder(), L"Dorad Software\\Dorad");
  try {
    ProductRegistrySubkeyFor(L"brenna-zolt");
    FAIL();
  } catch (const plx::exceptions::fatal& e) {
    EXPECT_EQ(e.code(), 192);
    EXPECT_STREQ(e.what(), "Unable to determine registry subkey for product 'brenna-zolt'!");
  }
  EXPECT_THROW(ProductRegistrySubkeyFor(L"nohyphen"), plx::exceptions::error);
}

TEST_F(ProductPaths, FoldersComeFromTheRegistryOrTheDefaults) {
  const std::wstring program_data = L"C:\\ProgramData";
  EXPECT_EQ(CompanyDataFolder(), program_data + L"\\Dorad Software");
  // Without a "DataFolder" value: ProgramData, company, short product name.
  EXPECT_EQ(ProductDataFolderFor(L"dorad-vpn", L""), program_data + L"\\Dorad Software\\Dorad");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Software\\Vantrel", 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring folder = L"D:\\VpnData";
  ASSERT_EQ(RegSetValueExW(key, L"DataFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ProductDataFolderFor(L"dorad-vpn", L""), folder);  // found in the 32-bit view
  EXPECT_EQ(PersistentDataFolder(), program_data + L"\\Dorad Software\\Persistent Data\\Dorad");
  try {
    ProductProgramFolder();
    FAIL();
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), 192);
    EXPECT_STREQ(e.what(), "Unable to determine program folder of product 'dorad-av'!");
  }
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Software\\Dorad", 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring program = L"C:\\Program Files\\Dorad";
  ASSERT_EQ(RegSetValueExW(key, L"ProgramFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                           static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ProductProgramFolder(), program);  // a failed first computation is tried again
  EXPECT_EQ(ProductX86ProgramFolder(), program + L"\\x86");  // the default machine is x64
}

TEST_F(ProductPaths, CommonDataAndLogFoldersIgnoreTheRecordedDataFolder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Software\\Dorad", 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring folder = L"D:\\AvData";
  ASSERT_EQ(RegSetValueExW(key, L"DataFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ProductDataFolder(), folder);
  EXPECT_EQ(ProductCommonDataFolder(), L"C:\\ProgramData\\Dorad Software\\Dorad");
  EXPECT_EQ(ProductLogFolder(), L"C:\\ProgramData\\Dorad Software\\Dorad\\Logs");
}

TEST_F(ProductPaths, SettingsLocationFollowsUseRegistry) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Software\\Dorad\\properties", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key, L"UseRegistry", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ProductSettingsLocation(), L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad Software\\Dorad\\properties");
}

TEST_F(ProductPaths, SettingsLocationWithoutUseRegistryIsTheDataFolder) {
  EXPECT_EQ(ProductSettingsLocation(), L"C:\\ProgramData\\Dorad Software\\Dorad");
}

}  // namespace
