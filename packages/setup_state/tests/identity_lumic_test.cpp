// The installation identity of a product that keeps its data in the installed-products registry.
#include <gtest/gtest.h>

#include <regex>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "packages/setup_state/engine_launch.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "platform/registry/registry.h"
#include "products/lumic/lumic_paths.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace {

class FrameworkIdentity : public plx::testing::machine_test {
 protected:
  // The base SetUp runs first so that the writes below land on a prepared machine.
  void SetUp() override {
    machine_test::SetUp();
    // Read once per process, before anything asks for the identity.
    const DWORD enabled = 1;
    ASSERT_TRUE(plx::registry::set_raw(HKEY_CLASSES_ROOT, L"DoradPersistentStorage", L"LumicEnabled", &enabled, 4,
                                       REG_DWORD));
    plx::ini::ini_file ini;
    auto& product = ini.get_section(L"dorad-av");
    product.set_string(L"installed", L"1");
    product.set_string(L"product-dir", L"Dorad");
    product.set_string(L"install_guid", L"4d1c0000-0000-4000-8000-00000000aaaa");
    product.set_string(L"cookie", L"ck");
    product.set_string(L"psh", L"ph");
    product.set_string(L"gacid", L"ga");
    // A dotted name is a section nested in dorad-av, so the product's values, edition and groups
    // end up in one file.
    ini.get_section(L"dorad-av.product").set_string(L"Edition", L"5");
    ini.get_section(L"dorad-av.product").set_string(L"SubEdition", L"se");
    ini.get_section(L"dorad-av.groups").set_string(L"vpn_pack", L"1");
    const std::wstring path = plx::lumic::get_product_lumic_ini_path(L"dorad-av");
    // The folder is made first, since save has to create the file in it.
    ASSERT_TRUE(plx::files::create_directories(plx::files::get_parent_directory(path)));
    ASSERT_TRUE(ini.save(path)) << GetLastError();
  }
};

TEST_F(FrameworkIdentity, TheRecordComesFromTheRegistryOfInstalledProductsWithARealPersistentGuid) {
  plx::mervik::InstallationIdentity identity;
  ASSERT_TRUE(identity.Load());
  EXPECT_EQ(identity.installation_guid, L"4d1c0000-0000-4000-8000-00000000aaaa");
  EXPECT_EQ(identity.cookie, L"ck");
  EXPECT_EQ(identity.psh, L"ph");
  EXPECT_EQ(identity.ga_cid, L"ga");
  // Only Edition was written, and it serves as both edition and real_edition.
  EXPECT_EQ(identity.edition, 5);
  EXPECT_EQ(identity.real_edition, 5);
  EXPECT_EQ(identity.sub_edition, L"se");
  EXPECT_NE(identity.program_folder, L"");
  // This kind of product has no setup folder of its own: both names give the same folder.
  EXPECT_EQ(identity.setup_folder, identity.program_folder);
  EXPECT_FALSE(identity.reboot_pending);
  // Never a placeholder: the persistent-storage key's GUID, or a fresh one while it holds none.
  EXPECT_TRUE(std::regex_match(identity.persistent_guid, std::wregex(L"[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")));
  ASSERT_TRUE(plx::registry::set_string_w(HKEY_CLASSES_ROOT, L"DoradPersistentStorage", L"GUID",
                                          L"0ddba11a-0000-4000-8000-000000000001", REG_SZ));
  // The second Load on the same object must read the key again, so the stored GUID replaces the
  // one from the first Load.
  ASSERT_TRUE(identity.Load());
  EXPECT_EQ(identity.persistent_guid, L"0ddba11a-0000-4000-8000-000000000001");

  EXPECT_EQ(plx::mervik::GetInstalledEdition(), 5);
  EXPECT_TRUE(plx::mervik::IsGroupInstalledOnMachine(L"vpn_pack"));
  // A group without a key in the groups section counts as not installed.
  EXPECT_FALSE(plx::mervik::IsGroupInstalledOnMachine(L"zolt_pack"));
}

TEST_F(FrameworkIdentity, TheConfigurationUpdateIsLeftToTheFramework) {
  // Starting from 0 shows that the 50 below was stored by the call.
  DWORD status = 0;
  EXPECT_TRUE(plx::mervik::StartConfigDefUpdate(&status));
  EXPECT_EQ(status, 50u);
}

}  // namespace
