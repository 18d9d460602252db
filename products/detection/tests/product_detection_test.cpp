// Detection over fixture machines: the rule table (installed-products registry, suite groups and packages,
// vendor and Uninstall keys in either view, per-user keys, setup.ini), products half removed, versions and
// display strings, the pairs without a rule, and the cache on an injected clock.
#include "products/detection/product_installed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "base/files/operations/file_content.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "products/lumic/lumic_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/program_output.h"

namespace plx::framework::product_installed {
namespace {

// Ends in a backslash so that a product's key name can be appended directly.
const std::wstring kUninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class Detection : public testing::machine_test {
 protected:
  // Writes the whole lumic.ini of one product and replaces what was there. A second call in the
  // same test is therefore how a product's state is changed, for example from installed=1 to
  // installed=0.
  static void ini(const std::wstring& id, const std::string& text) {
    const std::wstring path = lumic::get_product_lumic_ini_path(id);
    files::set_file_content(path, text.data(), text.size(), files::content_create_always);
  }
  static void file(const std::wstring& path, const std::string& text) {
    files::set_file_content(path, text.data(), text.size(), files::content_create_always);
  }
  // A null `name` creates the key with no value in it, which is what the rules that test mere
  // existence need. The ASSERT macros leave this helper only; the calling test goes on.
  static void text(HKEY root, REGSAM view, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    if (name) {
      // The size is in bytes and includes the terminating null, as REG_SZ expects: L"x" is stored
      // as 4 bytes.
      ASSERT_EQ(RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               DWORD((value.size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    }
    RegCloseKey(k);
  }
  static void machine_text(REGSAM view, const std::wstring& key, const wchar_t* name,
                           const std::wstring& value = L"x") {
    text(HKEY_LOCAL_MACHINE, view, key, name, value);
  }

  // Holds no state, so one object can serve all cases while the machine beneath it is replaced.
  installed detect;
};

struct rule_case {
  const char* what;
  // Run inside the loop, once the machine is fresh. Preparing the machine while the table is being
  // built would lose the data at the next TearDown.
  std::function<void()> fixture;
  Brand brand;
  Product product;
  std::uint32_t flags;
  bool answer;
};

TEST_F(Detection, TheRuleTableOverFixtureMachines) {
  // The inner lambda copies `id` and `body`, since it is called long after the arguments of
  // suite_with are gone. Widening character by character is enough for the plain ASCII ids used
  // here.
  const auto suite_with = [](const std::string& id, const std::string& body) {
    return [=] { ini(std::wstring(id.begin(), id.end()), body); };
  };
  // Flags 1 ask for the suite part, 2 for the standalone part and 255 for both. Most cases with 0
  // show that a rule ignores the flags; the Xal VPN case shows one that does not.
  const rule_case cases[] = {
      {"empty machine, antivirus", [] {}, Brand::dorad, Product::av, 255, false},
      {"registered antivirus", suite_with("dorad-av", "[dorad-av]\ninstalled=1\n"), Brand::dorad, Product::av, 2, true},
      {"registered antivirus, suite flag only", suite_with("dorad-av", "[dorad-av]\ninstalled=1\n"), Brand::dorad,
       Product::av, 1, false},
      {"suite with antivirus package", suite_with("dorad-suite", "[dorad-suite]\ninstalled=1\npackage=av\n"),
       Brand::dorad, Product::av, 2, true},
      {"suite group av_pack and package",
       suite_with("dorad-suite", "[dorad-suite]\ninstalled=1\npackage=av\n[dorad-suite.groups]\nav_pack=1\n"),
       Brand::dorad, Product::av, 1, true},
      {"suite group without the package",
       suite_with("dorad-suite", "[dorad-suite]\ninstalled=1\npackage=vpn\n[dorad-suite.groups]\nav_pack=1\n"),
       Brand::dorad, Product::av, 1, false},
      {"antivirus of an unlisted brand by its vendor key",
       [] { machine_text(KEY_WOW64_32KEY, L"SOFTWARE\\Pelmor\\Vavovorav", L"Version"); }, Brand::pelmor, Product::av, 0,
       true},
      {"half removed: only the vendor key's version is left",
       [] { machine_text(KEY_WOW64_64KEY, L"SOFTWARE\\DORAD Software\\Dorad", L"Version"); }, Brand::dorad, Product::av,
       2, true},
      {"half removed: the file says not installed",
       suite_with("dorad-vpn", "[dorad-vpn]\ninstalled=0\nproduct-dir=V\n"), Brand::dorad, Product::vpn, 255, false},
      {"VPN of Xal, flags 0", suite_with("xal-vpn", "[xal-vpn]\ninstalled=1\n"), Brand::xal, Product::vpn, 0, false},
      {"VPN of Xal, standalone", suite_with("xal-vpn", "[xal-vpn]\ninstalled=1\n"), Brand::xal, Product::vpn, 2, true},
      {"VPN of Yelda by its Uninstall key",
       [] { machine_text(KEY_WOW64_64KEY, kUninstall + L"Yelda Ghavel VPN", nullptr); }, Brand::yelda, Product::vpn, 2,
       true},
      {"VPN of Tolvar from vpnav_pack",
       suite_with("tolvar-suite", "[tolvar-suite]\ninstalled=1\n[tolvar-suite.groups]\nvpnav_pack=1\n"), Brand::tolvar,
       Product::vpn, 2, true},
      {"tune-up of Xal in the 32-bit view only",
       [] { machine_text(KEY_WOW64_32KEY, L"SOFTWARE\\XAL\\QDM", L"InstallPath"); }, Brand::xal, Product::zolt, 0,
       true},
      {"tune-up of Xal in the 64-bit view is not looked at",
       [] { machine_text(KEY_WOW64_64KEY, L"SOFTWARE\\XAL\\QDM", L"InstallPath"); }, Brand::xal, Product::zolt_legacy,
       0, false},
      {"anti-tracking of Xal ignores the flags",
       [] { machine_text(KEY_WOW64_64KEY, kUninstall + L"XalTrazon", nullptr); }, Brand::xal, Product::znolt, 0, true},
      {"browser per user", [] { text(HKEY_CURRENT_USER, 0, kUninstall + L"Dorad Kelvane", nullptr, L""); },
       Brand::dorad, Product::zkvb, 0, true},
      {"second Tolvar browser", [] { machine_text(KEY_WOW64_32KEY, kUninstall + L"Tolvar Kelvane", nullptr); },
       Brand::tolvar, Product::zkvb, 0, true},
      {"product 18 on an empty machine", [] {}, Brand::yelda, Product::zfep, 0, true},
      {"product 8 of another brand", [] {}, Brand::dorad, Product::zhib, 255, false},
      {"cleaner of Pelmor", [] { machine_text(KEY_WOW64_64KEY, kUninstall + L"Dustwell", nullptr); }, Brand::pelmor,
       Product::zdwc, 0, true},
      {"cleaner of Pelmor by its own record", suite_with("pelmor-zwl", "[pelmor-zwl]\ninstalled=1\n"), Brand::pelmor,
       Product::zdwc, 0, true},
      {"family of Tolvar by its vendor key",
       [] { machine_text(KEY_WOW64_64KEY, L"SOFTWARE\\Tolvar\\Family", L"Version"); }, Brand::tolvar, Product::family,
       2, true},
      {"family of Dorad in the suite",
       suite_with("dorad-suite", "[dorad-suite]\ninstalled=1\npackage=family\n[dorad-suite.groups]\nfamily_pack=1\n"),
       Brand::dorad, Product::family, 1, true},
      {"suite of Dorad", suite_with("dorad-suite", "[dorad-suite]\ninstalled=1\n"), Brand::dorad, Product::suite, 0,
       true},
  };
  for (const rule_case& c : cases) {
    // The framework has already run SetUp for this test and will run TearDown after it, so tearing
    // down first and setting up second keeps the calls paired.
    TearDown();  // a fresh machine for each case
    SetUp();
    c.fixture();
    // EXPECT and not ASSERT, so one wrong rule does not hide the cases after it; `what` tells
    // which case failed.
    EXPECT_EQ(detect.is_installed(c.brand, c.product, c.flags), c.answer) << c.what;
  }
}

TEST_F(Detection, ComponentGroupsFromSetupIniWhenTheRegistryIsNotInUse) {
  // This test program is "dorad-av" without "LumicEnabled": the fallback reads the antivirus's setup.ini.
  machine_text(KEY_WOW64_32KEY, L"SOFTWARE\\DORAD Software\\Dorad", L"SetupFolder", L"C:\\Program Files\\Dorad\\Setup");
  // The file lies in exactly the folder named by "SetupFolder" above; the two paths must be
  // changed together or the group is not found.
  file(L"C:\\Program Files\\Dorad\\Setup\\setup.ini", "[product.groups]\nqis_cmp_pwdman=2\n");
  EXPECT_FALSE(detect.is_installed(Brand::dorad, Product::zjox, 255));  // only 1 counts
  // `installed` caches nothing, so the rewritten file is seen by the very next query.
  file(L"C:\\Program Files\\Dorad\\Setup\\setup.ini", "[product.groups]\nqis_cmp_pwdman=1\n");
  EXPECT_TRUE(detect.is_installed(Brand::dorad, Product::zjox, 1));
  EXPECT_FALSE(detect.is_installed(Brand::dorad, Product::zjox, 2));  // in a suite only
}

// Covers both ways to lack a rule: a product whose table does not list the brand, such as the VPN
// of Pelmor, and a product with no table at all, such as lumic.
TEST_F(Detection, PairsWithoutARuleFail) {
  const struct {
    Brand brand;
    Product product;
  } unsupported[] = {{Brand::pelmor, Product::vpn},
                     {Brand::xal, Product::suite},
                     {Brand::dorad, Product::lumic},
                     {Brand::dorad, Product::av_vps},
                     {Brand::yelda, Product::zwex}};
  for (const auto& pair : unsupported) {
    try {
      // With 255 both parts of a rule are allowed, so the failure cannot be down to a missing
      // flag.
      detect.is_installed(pair.brand, pair.product, 255);
      // Reached only when nothing was thrown; the two numbers identify the pair.
      ADD_FAILURE() << int(pair.brand) << " " << int(pair.product);
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), ERROR_NOT_SUPPORTED);
      // The text is compared whole, because the message carries the numeric enum values and not
      // names.
      EXPECT_EQ(std::string(e.what()), "Support for brand " + std::to_string(int(pair.brand)) + " and product " +
                                           std::to_string(int(pair.product)) + " is not implemented yet.");
    }
  }
  // 7 matches no enumerator, so the switch is passed without a return and the throw after it is
  // reached.
  EXPECT_THROW(detect.is_external_installed(Brand::dorad, external_product(7)), exceptions::error);
}

TEST_F(Detection, InfoFromTheRegistryOfProductsAndTheUninstallKeys) {
  // Detection and version have separate sources: the record makes the product count as installed,
  // and product-info.xml in its common files folder supplies the version.
  ini(L"dorad-vpn", "[dorad-vpn]\ninstalled=1\n");
  file(lumic::get_product_lumic_common_files_dir(L"dorad-vpn") + L"\\product-info.xml",
       "<product-info><version>5.6.7.8</version></product-info>");
  machine_text(KEY_WOW64_64KEY, kUninstall + L"Dorad Vantrel", L"DisplayName", L"Vantrel 64");
  machine_text(KEY_WOW64_64KEY, kUninstall + L"Dorad Vantrel", L"DisplayVersion", L"5.6");
  machine_text(KEY_WOW64_32KEY, kUninstall + L"Dorad Vantrel", L"DisplayName", L"Vantrel 32");
  // The second candidate has a version only: reading its missing name ends that view, the version stays.
  machine_text(KEY_WOW64_32KEY, kUninstall + L"{E6082B5C-94F1-4D37-A8E2-15C9F03D7A61}_is1", L"DisplayVersion", L"5.7");
  VersionQuad version;
  std::wstring display_version, display_name;
  // The product is installed, so this false comes solely from asking for nothing.
  EXPECT_FALSE(detect.get_info(Brand::dorad, Product::vpn, 255, nullptr, nullptr, nullptr));
  // Reading goes 64-bit then 32-bit for "Dorad Vantrel", then the same for the second name. The
  // version goes from 5.6 to 5.7 in the last step, and the name is set in the first step only.
  ASSERT_TRUE(detect.get_info(Brand::dorad, Product::vpn, 255, &version, &display_version, &display_name));
  EXPECT_EQ(version, VersionQuad(L"5.6.7.8"));
  EXPECT_EQ(display_version, L"5.7");      // the last key and view that hold one win
  EXPECT_EQ(display_name, L"Vantrel 64");  // the 32-bit key has no version: reading stopped before its name

  // A product 13 of a brand without candidate names: a version alone is fine, display strings are not.
  ini(L"tolvar-zyrd", "[tolvar-zyrd]\ninstalled=1\n");
  // source_of returns an empty source for this pair, so there is no record to read a version from,
  // and the request still succeeds.
  EXPECT_TRUE(detect.get_info(Brand::tolvar, Product::zyrd, 2, &version, nullptr, nullptr));
  // False and not an exception, because the pair has no candidate names at all. The next test
  // shows the other case, where names exist but their keys do not.
  EXPECT_FALSE(detect.get_info(Brand::tolvar, Product::zyrd, 2, nullptr, nullptr, &display_name));
}

TEST_F(Detection, AHalfRemovedProductWithoutItsUninstallKeyHasNoDisplayName) {
  ini(L"dorad-zwex", "[dorad-zwex]\ninstalled=1\n");
  std::wstring name;
  try {
    // The record says installed and "DoradBrixel" is a candidate name, but no such key exists in
    // either view, so the name stays unfound and get_info throws.
    detect.get_info(Brand::dorad, Product::zwex, 2, nullptr, nullptr, &name);
    ADD_FAILURE();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), ERROR_NOT_SUPPORTED);
  }
  // Preset to a recognisable value, so that an untouched result can be told from one that was
  // filled in.
  VersionQuad version(L"1.1.1.1");
  EXPECT_TRUE(detect.get_info(Brand::dorad, Product::zwex, 2, &version, nullptr, nullptr));
  EXPECT_EQ(version, VersionQuad(L"1.1.1.1"));  // no version found: the caller's stays
  // Also when the asking program has a file version of its own: it is no other product's version.
  std::filesystem::create_directories(machine().host_c("Setup"));
  plx::testing::install_peer(machine().host_c("Setup/detection_peer.exe"), "detection_peer");
  // The peer casts the two numbers to Brand and Product and asks with flags 2. It prints only when
  // get_info returned true, so the text below proves both that the product was detected and that
  // the preset version survived.
  const auto asked = plx::testing::run_program(L"C:\\Setup\\detection_peer.exe version 1 11");
  ASSERT_TRUE(asked.started);
  EXPECT_EQ(asked.text, "1.1.1.1\n");
}

TEST_F(Detection, ExternalProducts) {
  // The rule for the driver updater tests this value, so without it the key with its two display
  // strings would not count as installed.
  machine_text(KEY_WOW64_64KEY, kUninstall + L"Dorad Fennic", L"InstallLocation", L"C:\\Fennic");
  // View 0 is the default view of the test process; get_external_info sets no view flag on its key
  // path either.
  machine_text(0, kUninstall + L"Dorad Fennic", L"DisplayName", L"Fennic");
  machine_text(0, kUninstall + L"Dorad Fennic", L"DisplayVersion", L"2.0");
  EXPECT_TRUE(detect.is_external_installed(Brand::dorad, external_product::driver_updater));
  // A brand without this external product is a plain false, whereas an unknown external product
  // throws.
  EXPECT_FALSE(detect.is_external_installed(Brand::tolvar, external_product::driver_updater));
  std::wstring display_version, display_name;
  ASSERT_TRUE(detect.get_external_info(Brand::dorad, external_product::driver_updater, nullptr, &display_version,
                                       &display_name));
  EXPECT_EQ(display_name, L"Fennic");
  EXPECT_EQ(display_version, L"2.0");
  VersionQuad version;
  // The product has to be installed for this to throw, since an absent one returns false before
  // the version is looked at.
  EXPECT_THROW(detect.get_external_info(Brand::dorad, external_product::driver_updater, &version, nullptr, nullptr),
               exceptions::error);
}

TEST_F(Detection, TheCacheKeepsAnswersBelowTheirValidityOnTheInjectedClock) {
  std::int64_t now = 1'000'000'000;
  // The clock captures `now` by reference, so assigning to it moves the time for each object
  // created in this test.
  installed_with_cache cached(60000, [&] { return now; });
  installed_with_cache other(1, [&] { return now; });
  // The cache belongs to the process and outlives the fixture's machine, so answers left by
  // earlier tests have to go first.
  cached.clear_cache();
  EXPECT_FALSE(cached.is_installed(Brand::dorad, Product::av, 255));
  ini(L"dorad-av", "[dorad-av]\ninstalled=1\n");
  // The validity is 60000 * 10000 = 600000000 ticks and the entry is now 599999999 old, one tick
  // short of it.
  now += 60000LL * 10000 - 1;
  EXPECT_FALSE(cached.is_installed(Brand::dorad, Product::av, 255));  // reused below the validity
  now += 1;
  // This call stores a new entry stamped with the present `now`. The checks after it run at age 0,
  // which is why the file changed to installed=0 is not noticed until the cache is cleared.
  EXPECT_TRUE(cached.is_installed(Brand::dorad, Product::av, 255));  // recomputed at exactly the validity
  ini(L"dorad-av", "[dorad-av]\ninstalled=0\n");
  EXPECT_TRUE(cached.is_installed(Brand::dorad, Product::av, 255));
  // Its validity is just 1 ms, or 10000 ticks, but the entry has age 0, so it is reused.
  EXPECT_TRUE(other.is_installed(Brand::dorad, Product::av, 255));  // the entry is the process's, not the object's
  other.clear_cache();                                              // forgets what every object cached
  EXPECT_FALSE(cached.is_installed(Brand::dorad, Product::av, 255));
  // The exception passes through the cache while the lock is held. The clear_cache call below
  // would hang if unwinding did not release it.
  EXPECT_THROW(cached.is_installed(Brand::pelmor, Product::vpn, 255), exceptions::error);

  // A validity too large for the clock's units keeps the answer for good.
  installed_with_cache lasting(std::numeric_limits<std::int64_t>::max() / 1000, [&] { return now; });
  // Needed because the false answer cached above has age 0 and would otherwise be reused here.
  lasting.clear_cache();
  ini(L"dorad-av", "[dorad-av]\ninstalled=1\n");
  EXPECT_TRUE(lasting.is_installed(Brand::dorad, Product::av, 255));
  ini(L"dorad-av", "[dorad-av]\ninstalled=0\n");
  // Ten years of 365 days are 3153600000000000 ticks, far below the 64-bit limit, so neither the
  // clock nor the age overflows.
  now += 3650LL * 24 * 3600 * 10'000'000;
  EXPECT_TRUE(lasting.is_installed(Brand::dorad, Product::av, 255));
}

}  // namespace
}  // namespace plx::framework::product_installed
