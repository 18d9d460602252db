// The business-edition answer of a product whose identity comes from the installed-products registry, which
// knows no edition for it: no business edition. The registry mode is read once per process, hence a test
// program of its own.
#include <gtest/gtest.h>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "packages/engine/pkg_engine.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "platform/registry/registry.h"
#include "products/lumic/lumic_paths.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

class RegistryIdentity : public plx::testing::machine_test {};

TEST_F(RegistryIdentity, AnIdentityWithoutAnEditionIsNoBusinessEdition) {
  const DWORD enabled = 1;
  ASSERT_TRUE(registry::set_raw(HKEY_CLASSES_ROOT, L"DoradPersistentStorage", L"LumicEnabled", &enabled, 4, REG_DWORD));
  ini::ini_file ini;
  ini.get_section(L"dorad-av").set_string(L"installed", L"1");
  ini.get_section(L"dorad-av").set_string(L"product-dir", L"Dorad");
  const std::wstring path = lumic::get_product_lumic_ini_path(L"dorad-av");
  ASSERT_TRUE(files::create_directories(files::get_parent_directory(path)));
  ASSERT_TRUE(ini.save(path));
  InstallationIdentity identity;
  ASSERT_TRUE(identity.Load());
  ASSERT_EQ(identity.edition, -1);

  MervikState run;
  PkgEngine engine(run, nullptr, nullptr);
  for (int edition : {-1, 15}) {
    run.edition = edition;
    EXPECT_FALSE(engine.IsBusinessEdition()) << edition;
  }
  // With an edition the same road answers.
  ini.get_section(L"dorad-av.product").set_string(L"Edition", L"17");
  ASSERT_TRUE(ini.save(path));
  EXPECT_TRUE(engine.IsBusinessEdition());
}

}  // namespace
}  // namespace plx::mervik
