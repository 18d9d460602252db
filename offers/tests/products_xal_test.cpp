// The sister brand's codes: this test program carries a Xal product's version resource.
#include "offers/tests/brand_codes.h"

namespace plx::offering {
namespace {

TEST(SisterBrand, ChromeTakesTheSisterFamilysCodes) {
  testing::ExpectChromeCodes(branding::kChromeCodesXal, branding::kChromeReactivationXal);
}

TEST(SisterBrand, TheToolbarTakesTheSisterFamilysCode) {
  GoogleToolbar toolbar;
  EXPECT_EQ(toolbar.GetBrandCode(), branding::kToolbarCodeXal);
}

}  // namespace
}  // namespace plx::offering
