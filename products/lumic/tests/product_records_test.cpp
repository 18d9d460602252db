// The installed-products registry's records: roots and their overrides, per-product paths, the keys of
// "lumic.ini" with their defaults, packages and suite groups, versions from product-info.xml, the registry and
// this module, and the package identifiers written by setup.
#include "products/lumic/product_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/files/operations/file_content.h"
#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "products/lumic/lumic_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::lumic;
using plx::branding::Brand;

class LumicRecords : public plx::testing::machine_test {
 protected:
  static void write_file(const std::wstring& path, const std::string& text) {
    plx::files::set_file_content(path, text.data(), text.size(), plx::files::content_create_always);
  }
  static void write_ini(const std::wstring& id, const std::string& text) {
    write_file(get_product_lumic_ini_path(id), text);
  }
  static void set_string(REGSAM view, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static void set_dword(REGSAM view, const std::wstring& key, const wchar_t* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
};

TEST_F(LumicRecords, RootsAndPathsFollowTheBrandOfTheId) {
  EXPECT_EQ(get_lumic_registry_key_path(Brand::xal), L"SYSTEM\\Software\\XAL\\Lumic");
  EXPECT_EQ(get_lumic_data_root(Brand::unknown), L"C:\\ProgramData\\Dorad Software\\Lumic");
  EXPECT_EQ(get_lumic_program_root(Brand::tolvar), L"C:\\Program Files\\Common Files\\Tolvar\\Lumic");
  EXPECT_EQ(get_product_lumic_ini_path(L"xal-vpn"), L"C:\\ProgramData\\XAL\\Lumic\\xal-vpn\\lumic.ini");
  // A brand part that is no brand means this product's brand.
  EXPECT_EQ(get_product_lumic_ini_path(L"acme-av"), L"C:\\ProgramData\\Dorad Software\\Lumic\\acme-av\\lumic.ini");
  EXPECT_EQ(get_product_lumic_common_files_dir(L"dorad-suite"),
            L"C:\\Program Files\\Common Files\\Dorad Software\\Lumic\\dorad-suite");
  EXPECT_EQ(get_company_program_data_dir(), L"C:\\ProgramData\\Dorad Software");
  try {
    get_product_lumic_common_files_dir(L"");
    ADD_FAILURE();
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Empty product id for get_product_lumic_common_files_dir.");
  }
}

TEST_F(LumicRecords, OverridesReplaceTheRootsEvenWhenEmpty) {
  set_string(0, L"SYSTEM\\Software\\XAL\\Lumic", L"OverrideDataFolder", L"D:\\Data");
  set_string(0, L"SYSTEM\\Software\\XAL\\Lumic", L"OverrideProgramFolder", L"");
  EXPECT_EQ(get_product_lumic_ini_path(L"xal-zolt"), L"D:\\Data\\xal-zolt\\lumic.ini");
  EXPECT_EQ(get_lumic_program_root(Brand::xal), L"");
  set_dword(0, L"SYSTEM\\Software\\Dorad Software\\Lumic", L"OverrideDataFolder", 7);  // not a text: the default
  EXPECT_EQ(get_lumic_data_root(Brand::dorad), L"C:\\ProgramData\\Dorad Software\\Lumic");
}

TEST_F(LumicRecords, KeysOfTheProductIniAndTheirDefaults) {
  EXPECT_FALSE(is_product_installed(L"dorad-av"));
  EXPECT_EQ(get_product_install_time(L"dorad-av"), 0);
  EXPECT_EQ(get_product_edition(L"dorad-av"), -1);
  write_ini(L"dorad-av",
            "[dorad-av]\ninstalled=1\ninstall_time=13350000000000000\nproduct-dir=Vavovorav\n"
            "company-install-path=D:\\Apps\nprogram-data-dir=AvData\nproduct-reg-key=Vavovorav\n"
            "config-def-url=HTTPS://cfg.example/def\n[dorad-av.product]\nEdition=18\n[dorad-av.groups]\nav_pack=1\n"
            "[scan]\ndata-dir=Scan\nreg-key=Scan\\Keys\n");
  EXPECT_TRUE(is_product_installed(L"dorad-av"));
  EXPECT_TRUE(is_product_group_installed(L"dorad-av", L"av_pack"));
  EXPECT_TRUE(is_av_pack_installed(L"dorad-av"));
  EXPECT_FALSE(is_vpn_pack_installed(L"dorad-av"));
  EXPECT_EQ(get_product_install_time(L"dorad-av"), 13350000000000000);
  EXPECT_EQ(get_product_edition(L"dorad-av"), 18);
  EXPECT_EQ(get_product_config_def_url(L"dorad-av"), L"cfg.example/def");
  EXPECT_EQ(get_product_install_dir(L"dorad-av"), L"D:\\Apps\\Vavovorav");
  EXPECT_EQ(get_product_data_dir(L"dorad-av", L""), L"C:\\ProgramData\\Dorad Software\\AvData");
  EXPECT_EQ(get_product_data_dir(L"dorad-av", L"scan"), L"C:\\ProgramData\\Dorad Software\\Scan");
  EXPECT_EQ(get_product_registry_key(L"dorad-av", L""), L"Software\\Dorad Software\\Vavovorav");
  EXPECT_EQ(get_product_registry_key(L"dorad-av", L"scan"), L"Software\\Dorad Software\\Scan\\Keys");
  EXPECT_EQ(get_product_registry_key(L"dorad-av", L"nothing"), L"");
}

TEST_F(LumicRecords, FoldersWithoutTheirKeys) {
  write_ini(L"xal-zolt", "[xal-zolt]\ncompany-install-path=D:\\Apps\n");
  EXPECT_EQ(get_product_install_dir(L"xal-zolt"), L"");
  EXPECT_EQ(get_product_data_dir(L"xal-zolt", L""), L"");
  write_ini(L"xal-zolt", "[xal-zolt]\nproduct-dir=Trimso\n");
  EXPECT_EQ(get_product_install_dir(L"xal-zolt"), L"C:\\Program Files\\XAL\\Trimso");
  // Data folders lie below this product's company, whatever the brand of the id.
  EXPECT_EQ(get_product_data_dir(L"xal-zolt", L"xal-zolt"), L"C:\\ProgramData\\Dorad Software\\Trimso");
}

TEST_F(LumicRecords, ConfigurationUrlsLoseOneSchemeOfEachKind) {
  const struct {
    const char* stored;
    const wchar_t* read;
  } cases[] = {{"http://a/b", L"a/b"},     {"https://a/b", L"a/b"},
               {"HTTP://https://a", L"a"}, {"https://http://a", L"http://a"},
               {"ftp://a", L"ftp://a"},    {"", L""}};
  for (const auto& c : cases) {
    write_ini(L"dorad-vpn", std::string("[dorad-vpn]\nconfig-def-url=") + c.stored + "\n");
    EXPECT_EQ(get_product_config_def_url(L"dorad-vpn"), c.read) << c.stored;
  }
}

TEST_F(LumicRecords, SuiteEditionsNeedOnlyTheirFile) {
  EXPECT_EQ(get_product_edition(L"dorad-suite"), -1);
  write_ini(L"dorad-suite", "[dorad-suite.product]\nEdition=5\n");
  write_ini(L"tolvar-suite", "");
  EXPECT_EQ(get_product_edition(L"dorad-suite"), 1);
  EXPECT_EQ(get_product_edition(L"tolvar-suite"), 26);
}

TEST_F(LumicRecords, PackagesComeFromSectionsAndTheListOnce) {
  write_ini(L"dorad-suite",
            "[dorad-suite]\ninstalled=1\npackage=zolt,,av,vpn\n[package.av]\npid=1\n[package.suite]\n"
            "[package.suite.sub]\nk=v\n");
  EXPECT_EQ(get_product_packages(L"dorad-suite"), (std::set<std::wstring>{L"av", L"suite", L"vpn", L"zolt"}));
  EXPECT_TRUE(get_product_packages(L"tolvar-suite").empty());
}

TEST_F(LumicRecords, SuitesWithTheAntivirus) {
  const struct {
    const char* ini;
    bool answer;
  } cases[] = {
      {"[dorad-suite]\ninstalled=1\n", true},  // no packages: installed
      {"[dorad-suite]\ninstalled=0\n", false},
      {"[dorad-suite]\ninstalled=0\npackage=av\n", false},  // packages, not installed
      {"[dorad-suite]\ninstalled=1\npackage=av,vpn\n", true},
      {"[dorad-suite]\ninstalled=1\npackage=suite\n", true},  // suite without vpnav_pack
      {"[dorad-suite]\ninstalled=1\npackage=suite\n[dorad-suite.groups]\nvpnav_pack=1\n", false},
      {"[dorad-suite]\ninstalled=1\npackage=vpn\n", false},
  };
  for (const auto& c : cases) {
    write_ini(L"dorad-suite", c.ini);
    EXPECT_EQ(is_vavovorav_installed(L"dorad-suite"), c.answer) << c.ini;
  }
}

TEST_F(LumicRecords, VersionFromProductInfoThenTheRegistryThenThisModule) {
  const std::wstring common = get_product_lumic_common_files_dir(L"dorad-vpn");
  write_ini(L"dorad-vpn", "[dorad-vpn]\nproduct-reg-key=Vantrel\n");
  write_file(common + L"\\product-info.xml", "<product-info><version>2.3</version></product-info>");
  EXPECT_EQ(get_product_version(L"dorad-vpn"), VersionQuad(L"2.3.0.0"));
  write_file(common + L"\\running\\product-info.xml", "<product-info><version>4.5.6.7</version></product-info>");
  EXPECT_EQ(get_product_version(L"dorad-vpn"), VersionQuad(L"4.5.6.7"));

  // Without product information: the registry text with the low half of "SetupVersion" as the build.
  write_file(common + L"\\running\\product-info.xml", "<product-info><version>0.0.0.0</version></product-info>");
  set_string(KEY_WOW64_32KEY, L"Software\\Dorad Software\\Vantrel", L"Version", L"26.1.0.5");
  set_dword(KEY_WOW64_64KEY, L"Software\\Dorad Software\\Vantrel", L"SetupVersion", 0x10000 + 10738);
  EXPECT_EQ(get_product_version(L"dorad-vpn"), VersionQuad(L"26.1.10738.5"));

  // Nothing anywhere: a program of the machine (a module of "dorad-av", file version 3.4.5.6) answers its own
  // file version for its own product only; another product's version is unknown.
  std::filesystem::create_directories(machine().host_c("Setup"));
  plx::testing::install_peer(machine().host_c("Setup/lumic_writer.exe"), "lumic_writer");
  for (const auto& [id, answer] : {std::pair{L"dorad-av", "3.4.5.6\n"}, std::pair{L"dorad-zwex", "0.0.0.0\n"}}) {
    const auto asked = plx::testing::run_program(std::wstring(L"C:\\Setup\\lumic_writer.exe version ") + id);
    ASSERT_TRUE(asked.started);
    EXPECT_EQ(asked.text, answer) << std::wstring(id);
  }
}

TEST_F(LumicRecords, PackageIdentifiersWriteThePresentValues) {
  write_ini(L"dorad-av", "[dorad-av]\ninstalled=1\n");
  EXPECT_EQ(set_package_ids(L"dorad-av", L"av", std::wstring(L"P-1"), std::nullopt, std::wstring(L"S-3")), 0u);
  const std::wstring path = get_product_lumic_ini_path(L"dorad-av");
  EXPECT_EQ(plx::ini::read_string(path, L"package.av", L"pid", L"-"), L"P-1");
  EXPECT_EQ(plx::ini::read_string(path, L"package.av", L"puid", L"-"), L"-");
  EXPECT_EQ(plx::ini::read_string(path, L"package.av", L"skup", L"-"), L"S-3");
  EXPECT_EQ(set_package_ids(L"dorad-av", L"av", std::nullopt, std::nullopt, std::nullopt), 0u);
  EXPECT_EQ(get_product_packages(L"dorad-av"), (std::set<std::wstring>{L"av"}));
}

}  // namespace
