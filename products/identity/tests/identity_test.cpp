#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/modules/modules.h"
#include "products/identity/brands.h"
#include "products/identity/this_product.h"
#include "tests/support/machine_fixture.h"

namespace plx::branding {
namespace {

TEST(BrandTable, TextFormsAndParsing) {
  struct row {
    Brand brand;
    const wchar_t* id;
    const wchar_t* company;
    const wchar_t* prefix;
  };
  const row rows[] = {
      {Brand::unknown, L"", L"", L"UnknownBrandPrefix"},  {Brand::dorad, L"dorad", L"Dorad Software", L"plx"},
      {Brand::xal, L"xal", L"XAL", L"xal"},               {Brand::yelda, L"yelda", L"Yelda", L"yqd"},
      {Brand::tolvar, L"tolvar", L"Tolvar", L"tzv"},      {static_cast<Brand>(99), L"", L"", L"UnknownBrandPrefix"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(BrandToString(r.brand), r.id);
    EXPECT_EQ(BrandToCompanyName(r.brand), r.company);
    EXPECT_EQ(BrandToPrefix(r.brand), r.prefix);
  }
  EXPECT_EQ(BrandFromString(L"tolvar"), Brand::tolvar);
  EXPECT_EQ(BrandFromString(L"Dorad"), Brand::unknown);  // case-sensitive
  EXPECT_EQ(BrandFromString(L""), Brand::unknown);       // the unknown row's empty id is no brand
  EXPECT_STREQ(BrandNames(Brand::xal).long_company_name, L"XAL Technologies");
  EXPECT_STREQ(BrandNames(Brand::xal).short_company_name, L"XAL");
}

TEST(ProductTable, CodesThatDoNotParseBack) {
  EXPECT_EQ(ProductToString(Product::zolt_legacy), L"zolt");
  EXPECT_EQ(ProductFromString(L"zolt"), Product::zolt);
  for (const wchar_t* code : {L"zhib", L"zjox", L"zfep", L"", L"AV"}) {
    EXPECT_EQ(ProductFromString(code), Product::unknown) << code;
  }
  EXPECT_EQ(ProductToString(static_cast<Product>(1000)), L"");
  EXPECT_EQ(ProductFromModuleName(L"suite"), Product::suite);
  try {
    ProductFromModuleName(L"zhib");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 87);
    EXPECT_STREQ(e.what(), "Unable to convert module \"zhib\" to product enum.");
  }
}

TEST(ProductId, ParseSplitAndMake) {
  EXPECT_EQ(MakeProductId(Brand::dorad, Product::av), L"dorad-av");
  EXPECT_EQ(ParseProductId(L"dorad-av"), std::make_pair(Product::av, Brand::dorad));
  // The product part keeps its inner hyphen.
  EXPECT_EQ(ParseProductId(L"dorad-av-vps"), std::make_pair(Product::av_vps, Brand::dorad));
  EXPECT_EQ(SplitProductId(L"dorad-av-vps"), std::make_pair(Brand::dorad, std::wstring(L"av-vps")));
  // Ending with the hyphen parses to the unknown product, but does not split.
  EXPECT_EQ(ParseProductId(L"xal-"), std::make_pair(Product::unknown, Brand::xal));
  EXPECT_EQ(BrandFromProductIdPrefix(L"yelda"), Brand::yelda);
  EXPECT_EQ(BrandFromProductIdPrefix(L"nobrand-av"), Brand::unknown);
  try {
    ParseProductId(L"doradav");
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 87);
    EXPECT_STREQ(e.what(), "\"doradav\" is not valid product id");
  }
  for (const wchar_t* bad : {L"dorad", L"dorad-"}) {
    try {
      SplitProductId(bad);
      FAIL() << bad;
    } catch (const exceptions::fatal& e) {
      EXPECT_EQ(e.code(), 87);
      EXPECT_STREQ(e.what(), "Invalid product id!");
    }
  }
}

class ThisProductTest : public testing::machine_test {};

// The test program is a Dorad suite module (see its resource description).
TEST_F(ThisProductTest, SuiteModuleIdentityAndDerivedNames) {
  const ThisProductInfo& info = GetThisProduct();
  EXPECT_EQ(info.product_id, L"dorad-suite");
  EXPECT_EQ(info.brand, Brand::dorad);
  EXPECT_EQ(info.product, Product::suite);
  EXPECT_EQ(info.module_id, L"suite-test");
  EXPECT_TRUE(info.lumic_enabled);  // the suite, without any registry value
  EXPECT_EQ(info.prefix, L"plx");
  EXPECT_EQ(info.capitalised_prefix, L"Dorad");
  EXPECT_EQ(info.short_company_name, L"Dorad");
  EXPECT_TRUE(IsThisDoradSuite());
  EXPECT_EQ(GetThisBrandDriverSlot(), 0);
  EXPECT_EQ(GetThisDefinitionsProductId(), L"dorad-av-vps");
  EXPECT_EQ(BrandFromProductId(L""), Brand::dorad);
  EXPECT_EQ(BrandFromProductId(L"nobrand-av"), Brand::dorad);
  EXPECT_EQ(BrandFromProductId(L"tolvar-av"), Brand::tolvar);
  EXPECT_EQ(GetThisShortProductName(), L"Dorad");
  EXPECT_EQ(GetThisLegacyVavovoravName(), L"dorad! Vavovorav");
  EXPECT_EQ(GetThisVavovoravName(), L"Dorad Vavovorav");
  EXPECT_EQ(GetThisServiceExeName(), L"DoradSvc.exe");
  EXPECT_EQ(GetThisUiExeName(), L"DoradUI.exe");
  EXPECT_EQ(GetThisFirewallName(), L"dorad! Firewall");
  EXPECT_EQ(GetThisToolsServiceExeName(), L"plxToolsSvc.exe");
  // Both formats apply in turn.
  EXPECT_EQ(GetThisBusinessClientServiceName(), L"Dorad Business Console Client Vavovorav Service");
}

TEST_F(ThisProductTest, ModulesWithoutAUsableProductId) {
  struct row {
    const char* module;
    const char* message;
  };
  const row rows[] = {
      {"identity_dorad", "\"dorad_test\" is not valid product id"},
      {"identity_no_resources", "There is no resource section in module"},
      {"identity_no_version", "Unable to determine product identifier from resources!"},
  };
  for (const row& r : rows) {
    const std::string name = r.module;
    const std::filesystem::path target = machine().host_c("Test/" + name + ".dll");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::filesystem::path(PLX_TEST_BINARY_DIR) / "tests/modules/identity" /
                                   ("lib" + name + ".so"),
                               target, std::filesystem::copy_options::overwrite_existing);
    HMODULE module = LoadLibraryW((L"C:\\Test\\" + std::wstring(name.begin(), name.end()) + L".dll").c_str());
    ASSERT_NE(module, nullptr) << name;
    try {
      detail::build_product_info(module, nullptr);
      ADD_FAILURE() << r.module;
    } catch (const exceptions::error& e) {
      EXPECT_STREQ(e.what(), r.message) << r.module;
    }
    FreeLibrary(module);
  }
}

}  // namespace
}  // namespace plx::branding
