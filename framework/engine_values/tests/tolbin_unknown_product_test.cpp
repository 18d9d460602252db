#include <gtest/gtest.h>

#include <string>

#include "framework/engine_values/tolbin_product_id.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

namespace {

using ThisProduct = plx::testing::machine_test;

// This test program's product id names a brand with a number but no product: the product's own error wins.
TEST_F(ThisProduct, AnUnknownProductFailsWithTheProductsError) {
  try {
    GetTolbinProductId();
    ADD_FAILURE() << "no error";
  } catch (const plx::exceptions::fatal& e) {
    EXPECT_STREQ(e.what(), "Unable to determine legacy product enumeration from product identifier!");
  }
}

}  // namespace
