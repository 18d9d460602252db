#include "framework/branding/product_tests.h"

#include <gtest/gtest.h>

namespace {

using plx::branding::Product;

TEST(ProductTests, OnlyCodes21And22) {
  for (std::uint32_t code = 0; code <= 30; ++code) {
    EXPECT_EQ(plx::branding::IsProduct21Or22(static_cast<Product>(code)), code == 21 || code == 22) << code;
  }
}

}  // namespace
