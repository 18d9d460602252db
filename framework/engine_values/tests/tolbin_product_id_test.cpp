/*
 * Checks the brand and product mapping with explicit arguments, then the number derived from the
 * running module's own identity under the machine fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/engine_values/tolbin_product_id.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::branding::Brand;
using plx::branding::Product;

TEST(TolbinProductId, ByBrandAndProduct) {
  // The product matters for Dorad alone: its suite gives 256 and the others 1, while Xal gives 64
  // for both products tried.
  const struct {
    Brand brand;
    Product product;
    int number;
  } cases[] = {
      {Brand::dorad, Product::suite, 256}, {Brand::dorad, Product::av, 1},    {Brand::dorad, Product::zqar, 1},
      {Brand::xal, Product::suite, 64},    {Brand::xal, Product::av, 64},     {Brand::yelda, Product::suite, 500},
      {Brand::tolvar, Product::vpn, 600},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TolbinProductIdFor(c.brand, c.product), c.number)
        << static_cast<int>(c.brand) << "/" << static_cast<int>(c.product);
  }
}

TEST(TolbinProductId, BrandsWithoutANumberAreFatal) {
  // Named brands and the raw value 8 alike have to end in the default branch.
  for (const Brand brand : {Brand::unknown, Brand::brenna, Brand::pelmor, Brand::placeholder, Brand{8}}) {
    try {
      TolbinProductIdFor(brand, Product::suite);
      // Reached only if the call returned; without it a missing throw would pass unnoticed.
      ADD_FAILURE() << "no error for brand " << static_cast<int>(brand);
    } catch (const plx::exceptions::fatal& e) {
      EXPECT_STREQ(e.what(), "Invalid brand");
    }
  }
}

using ThisProduct = plx::testing::machine_test;

// This test program is a Dorad suite module.
TEST_F(ThisProduct, TheDoradSuiteReportsAs256) { EXPECT_EQ(GetTolbinProductId(), 256); }

}  // namespace
