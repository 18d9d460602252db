// The branding folders over the machine's installed-products registry: an installed product, the suite,
// products living inside their brand's suite (the VPN groups of brand 6 among them), the refusals before
// and after a look-up, the cache and its clearing; the branding server address from the brand's host, the
// registry's environment and the setting.
#include "remote/kyrn/paths/paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <optional>

#include "platform/windows.h"
#include "products/lumic/product_records.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "tests/support/machine_fixture.h"

namespace plx::kyrn {
namespace {

// The machine's records, with every look-up counted.
class counting_lumic final : public ILumic {
 public:
  // Raised by every look-up below except the subscription; an unchanged number between two calls
  // proves that the second was served from a cache.
  std::atomic<int> calls{0};
  // The comma operator counts first and then returns the result of the real look-up.
  bool IsProductInstalled(const std::wstring& id) override { return ++calls, lumic::is_product_installed(id); }
  bool IsProductGroupInstalled(const std::wstring& id, const std::wstring& group) override {
    return ++calls, lumic::is_product_group_installed(id, group);
  }
  std::wstring GetProductInstallDir(const std::wstring& id) override {
    return ++calls, lumic::get_product_install_dir(id);
  }
  // The two further arguments are ignored; the machine's record alone decides the folder.
  std::wstring GetProductDataDir(const std::wstring& id, bool, std::uint32_t) override {
    return ++calls, lumic::get_product_data_dir(id, L"");
  }
  VersionQuad GetProductVersion(const std::wstring& id) override { return ++calls, lumic::get_product_version(id); }
  // Gives no subscription, so in these tests caches are cleared only by an explicit ClearCaches.
  std::shared_ptr<tasklib::keep_registered> SubscribeInstallerNotifications(branding::Product, std::int32_t,
                                                                            lumic::LumicEventHandler) override {
    return nullptr;
  }
  // The three VPN questions map to the groups vpn_pack, vpn_solo and vpnav_pack, the names used in
  // the folder table below.
  bool IsVpnSuiteGroupInstalled(const std::wstring& id) override { return ++calls, lumic::is_vpn_pack_installed(id); }
  bool IsVpnStandaloneGroupInstalled(const std::wstring& id) override {
    return ++calls, lumic::is_vpn_solo_installed(id);
  }
  bool IsVpnBundleGroupInstalled(const std::wstring& id) override {
    return ++calls, lumic::is_vpnav_pack_installed(id);
  }
};

class Paths : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    settings.emplace();
    ObjectInstancesConfig config{&settings->get()};
    config.lumic = &lumic;
    instances.emplace(config);
  }
  void TearDown() override {
    // The registry holds pointers to the settings and to the counting object, so it is destroyed
    // before them.
    instances.reset();
    settings.reset();
    machine_test::TearDown();
  }
  // Asks the registry anew each time, because some tests replace it and a kept reference would
  // then dangle.
  IPaths& paths() { return instances->GetPaths(); }

  counting_lumic lumic;
  std::optional<testing::local_settings> settings;
  std::optional<ObjectInstances> instances;
};

TEST_F(Paths, FoldersOfInstalledProductsAndOfProductsInsideTheirSuite) {
  testing::record_product(L"dorad-suite", true, "Dorad Suite");
  testing::record_product(L"dorad-av", true, "Dorad Antivirus");
  testing::record_product(L"tolvar-suite", true, "Tolvar Suite", "");
  // The start of the suite's record, ending in an open group section: each row adds one line to
  // it, or none.
  const std::string tolvar_groups = "[tolvar-suite]\ninstalled=1\nproduct-dir=Tolvar Suite\n[tolvar-suite.groups]\n";
  // dorad-av has its own record and uses it although the suite is installed too. dorad-zolt has
  // none and gets the suite's folder without a subfolder. In the tolvar suite the product code
  // picks the subfolder, and for the VPN the group does: vpn_solo leads to "vpn", the two packs to
  // "suite".
  const struct {
    const wchar_t* id;
    const char* tolvar_group;  // the group the tolvar suite holds; null: none
    const wchar_t* install;
    const wchar_t* product;
  } rows[] = {
      {L"dorad-suite", nullptr, L"C:\\Program Files\\Dorad Software\\Dorad Suite\\brandingdata",
       L"C:\\ProgramData\\Dorad Software\\Dorad Suite\\brandingdata"},
      {L"dorad-av", nullptr, L"C:\\Program Files\\Dorad Software\\Dorad Antivirus\\brandingdata\\av",
       L"C:\\ProgramData\\Dorad Software\\Dorad Antivirus\\brandingdata\\av"},
      {L"dorad-zolt", nullptr, L"C:\\Program Files\\Dorad Software\\Dorad Suite\\brandingdata",
       L"C:\\ProgramData\\Dorad Software\\Dorad Suite\\brandingdata"},
      {L"tolvar-av", nullptr, L"C:\\Program Files\\Tolvar\\Tolvar Suite\\brandingdata\\suite",
       L"C:\\ProgramData\\Dorad Software\\Tolvar Suite\\brandingdata\\suite"},
      {L"tolvar-family", nullptr, L"C:\\Program Files\\Tolvar\\Tolvar Suite\\brandingdata\\family",
       L"C:\\ProgramData\\Dorad Software\\Tolvar Suite\\brandingdata\\family"},
      {L"tolvar-vpn", "vpn_solo", L"C:\\Program Files\\Tolvar\\Tolvar Suite\\brandingdata\\vpn",
       L"C:\\ProgramData\\Dorad Software\\Tolvar Suite\\brandingdata\\vpn"},
      {L"tolvar-vpn", "vpn_pack", L"C:\\Program Files\\Tolvar\\Tolvar Suite\\brandingdata\\suite",
       L"C:\\ProgramData\\Dorad Software\\Tolvar Suite\\brandingdata\\suite"},
      {L"tolvar-vpn", "vpnav_pack", L"C:\\Program Files\\Tolvar\\Tolvar Suite\\brandingdata\\suite",
       L"C:\\ProgramData\\Dorad Software\\Tolvar Suite\\brandingdata\\suite"},
  };
  for (const auto& row : rows) {
    const std::string text = tolvar_groups + (row.tolvar_group ? std::string(row.tolvar_group) + "=1\n" : "");
    // The whole record is rewritten, so a group from the row before does not survive.
    files::set_file_content(lumic::get_product_lumic_ini_path(L"tolvar-suite"), text.data(), text.size(),
                            files::content_create_always);
    // tolvar-vpn appears three times with different groups; without clearing, the later rows would
    // get the folder cached for the first.
    paths().ClearCaches();
    // Narrows character by character, which is enough because the ids are plain ASCII.
    const std::string label(row.id, row.id + wcslen(row.id));
    EXPECT_EQ(paths().GetInstallBrandingDataFolder(row.id), row.install) << label;
    EXPECT_EQ(paths().GetProductBrandingDataFolder(row.id), row.product) << label;
  }
}

TEST_F(Paths, ProductsOutsideEveryInstalledSuiteAreRefused) {
  testing::record_product(L"dorad-suite", true, "Dorad Suite");
  testing::record_product(L"tolvar-suite", true, "Tolvar Suite");
  testing::record_product(L"brenna-suite", true, "Brenna Suite");
  // The first three have a suite of their brand that does not contain them, the fourth has no
  // suite at all. For brenna the suite is installed, yet the answer is a different error: living
  // inside a suite is not supported for that brand.
  const struct {
    const wchar_t* id;
    int code;
    const char* text;
  } rows[] = {
      {L"tolvar-vpn", 1168, "Product tolvar-vpn is not installed"},  // the suite holds no VPN group
      {L"dorad-zyrd", 1168, "Product dorad-zyrd is not installed"},  // a code the suite does not hold
      {L"tolvar-zyrd", 1168, "Product tolvar-zyrd is not installed"},
      {L"xal-av", 1168, "Product xal-av is not installed"},  // no suite of the brand
      {L"brenna-av", 50, "Suite on brand brenna is not supported yet"},
  };
  for (const auto& row : rows) {
    testing::expect_error([&] { paths().GetInstallBrandingDataFolder(row.id); }, row.code, row.text);
  }
  // An id of three parts, or of one, is refused before any look-up.
  lumic.calls = 0;
  testing::expect_error([&] { paths().GetInstallBrandingDataFolder(L"dorad-av-x"); }, 87, "Invalid product ID passed: dorad-av-x");
  testing::expect_error([&] { paths().GetProductBrandingDataFolder(L"doradav"); }, 87, "Invalid product ID passed: doradav");
  EXPECT_EQ(lumic.calls.load(), 0);
}

TEST_F(Paths, FoldersAreCachedUntilClearCaches) {
  testing::record_product(L"dorad-av", true, "Dorad Antivirus");
  const std::wstring first = paths().GetInstallBrandingDataFolder(L"dorad-av");
  // The number of look-ups the first answer took; the repeated question must leave it as it is.
  const int computed = lumic.calls.load();
  EXPECT_EQ(paths().GetInstallBrandingDataFolder(L"dorad-av"), first);
  EXPECT_EQ(lumic.calls.load(), computed);
  // The changed record alone has no effect on a cached folder, so the cache is cleared before
  // asking again.
  testing::record_product(L"dorad-av", true, "Moved Antivirus");
  paths().ClearCaches();
  EXPECT_EQ(paths().GetInstallBrandingDataFolder(L"dorad-av"),
            L"C:\\Program Files\\Dorad Software\\Moved Antivirus\\brandingdata\\av");
  EXPECT_GT(lumic.calls.load(), computed);
}

TEST_F(Paths, TheServerAddressEndsInTheEnvironmentOfTheRegistryBeforeTheSetting) {
  EXPECT_EQ(paths().GetBrandingServerUrl(), L"branding.doradsoftware.com/PROD");
  // Computed once: later changes do not reach it, nor does ClearCaches.
  ASSERT_EQ(settings->get().SetPropertyString(L"pxdef://config/KYRN/BrandingEnvironment", L"QA"), 0);
  paths().ClearCaches();
  EXPECT_EQ(paths().GetBrandingServerUrl(), L"branding.doradsoftware.com/PROD");

  // The address is fixed for the life of a registry, so each change of the environment needs a new
  // one to become visible. The old registry is destroyed before its successor is built.
  const auto fresh = [&] {
    instances.reset();
    ObjectInstancesConfig config{&settings->get()};
    config.lumic = &lumic;
    instances.emplace(config);
    return paths().GetBrandingServerUrl();
  };
  EXPECT_EQ(fresh(), L"branding.doradsoftware.com/QA");
  HKEY key = nullptr;
  // The setting still says QA at this point, so STAGE in the result shows that the registry value
  // wins over it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad Software", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring stage = L"STAGE";
  ASSERT_EQ(RegSetValueExW(key, L"BrandingEnvironment", 0, REG_SZ, reinterpret_cast<const BYTE*>(stage.c_str()),
                           DWORD((stage.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(fresh(), L"branding.doradsoftware.com/STAGE");
  // This setting replaces the whole address, environment included: nothing is appended, and the
  // STAGE value still in the registry has no influence.
  ASSERT_EQ(settings->get().SetPropertyString(L"pxdef://config/KYRN/BrandingServer", L"branding.dorad.test:1/PROD"), 0);
  EXPECT_EQ(fresh(), L"branding.dorad.test:1/PROD");
}

TEST_F(Paths, TheSuiteIsRecognisedInAnyCaseAndGuiResourcesLieBesideTheModule) {
  // A registry built without an identity does not count as the suite.
  EXPECT_FALSE(instances->GetInternalSettings().IsSuite());
  branding::ThisProductInfo suite;
  suite.product_id = L"Dorad-SUITE";
  suite.brand = branding::Brand::dorad;
  // The identity is read from the config, so the registry is rebuilt with one whose id mixes upper
  // and lower case.
  instances.reset();
  ObjectInstancesConfig config{&settings->get()};
  config.identity = &suite;
  instances.emplace(config);
  EXPECT_TRUE(instances->GetInternalSettings().IsSuite());
  const std::wstring gui = paths().GetGuiResourcesFolder();
  // 14 is the length of the expected ending, the backslash plus 13 characters; the part before it
  // depends on where the test module lies.
  EXPECT_EQ(gui.substr(gui.size() - 14), L"\\gui_resources");
}

}  // namespace
}  // namespace plx::kyrn
