// The instance names of the second brand (this test program's identity is "xal-av") against the transport's
// double.
#include <gtest/gtest.h>

#include "engine/process/tests/instance_names_checks.h"
#include "products/identity/this_product.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

class InstanceNamesXal : public plx::testing::machine_test {};

TEST_F(InstanceNamesXal, TheCurrentNameWhenItAnswersElseTheSecondBrandsLegacyName) {
  ASSERT_EQ(branding::GetThisBrand(), branding::Brand::xal);
  testing::ExpectInstanceNames({L"XalService-CA9FD535-7634-4027-92BB-27FA119FC847",
                                L"XalToolService-CA9FD535-7634-4027-92BB-27FA119FC847",
                                L"XalUI-CA9FD535-7634-4027-92BB-27FA119FC847"});
}

}  // namespace
}  // namespace plx::mervik
