// The built-in defaults as the suite build makes them.
#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "settings/product/tests/defaults_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::testing::brand_defaults;
using plx::settings::testing::none;

TEST_F(brand_defaults, TheMainBrandsSuiteTracksFeatureStatesTheNewWay) {
  const auto defaults = build(-1);
  const auto& d = *defaults;
  EXPECT_EQ(int_of(d, L"pxdef://config/Features/UseNewFeatureStateTracking"), 1);
  EXPECT_EQ(int_of(d, L"pxcfg://settings/RemoteManagement/Enabled"), none);
  // One more than the 1028 entries the same edition has outside the suite: the tracking entry is
  // added, and RemoteManagement/Enabled is absent in both.
  EXPECT_EQ(d.size(), 1029u);
}

}  // namespace
