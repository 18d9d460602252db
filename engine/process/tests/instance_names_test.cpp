// The instance names of the main brand against the transport's double.
#include <gtest/gtest.h>

#include "engine/process/tests/instance_names_checks.h"
#include "products/identity/this_product.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

class InstanceNames : public plx::testing::machine_test {};

TEST_F(InstanceNames, TheCurrentNameWhenItAnswersElseTheMainBrandsLegacyName) {
  ASSERT_EQ(branding::GetThisBrand(), branding::Brand::dorad);
  testing::ExpectInstanceNames({L"DoradService-FCFB76DC-1ABC-4319-A592-4B0CBD461637",
                                L"DoradToolService-FCFB76DC-1ABC-4319-A592-4B0CBD461637",
                                L"DoradUI-FCFB76DC-1ABC-4319-A592-4B0CBD461637"});
}

}  // namespace
}  // namespace plx::mervik
