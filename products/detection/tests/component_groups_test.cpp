// Component groups when the running product keeps its data in the installed-products registry (the test
// program is a module of the Dorad suite): the antivirus's group counts without the antivirus being registered.
#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "products/detection/product_installed.h"
#include "products/identity/this_product.h"
#include "products/lumic/lumic_paths.h"
#include "tests/support/machine_fixture.h"

namespace plx::framework::product_installed {
namespace {

class RegistryComponentGroups : public testing::machine_test {};

TEST_F(RegistryComponentGroups, TheAntivirusGroupCountsWithoutItsRegistration) {
  ASSERT_TRUE(branding::GetThisProduct().lumic_enabled);
  const installed detect;
  EXPECT_FALSE(detect.is_installed(Brand::xal, Product::zhib, in_suite));
  const std::string ini = "[dorad-av]\ninstalled=0\n[dorad-av.groups]\nqis_cmp_zhib=1\n";
  files::set_file_content(lumic::get_product_lumic_ini_path(L"dorad-av"), ini.data(), ini.size(),
                          files::content_create_always);
  EXPECT_TRUE(detect.is_installed(Brand::xal, Product::zhib, in_suite));
  EXPECT_FALSE(detect.is_installed(Brand::xal, Product::zhib, standalone));
  EXPECT_FALSE(detect.is_installed(Brand::dorad, Product::zhib, in_suite));  // another brand: false, no failure
}

}  // namespace
}  // namespace plx::framework::product_installed
