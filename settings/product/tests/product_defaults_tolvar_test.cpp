// The built-in defaults as the tolvar build makes them.
#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "settings/product/tests/defaults_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::testing::brand_defaults;
using plx::settings::testing::none;

TEST_F(brand_defaults, TolvarHasRemoteManagementAndDetectsOnlyGames) {
  const auto defaults = build(-1);
  const auto& d = *defaults;
  EXPECT_EQ(int_of(d, L"pxcfg://settings/RemoteManagement/Enabled"), 1);
  EXPECT_EQ(int_of(d, L"pxdef://config/GamingMode/DetectOnlyGames"), 1);
  EXPECT_EQ(int_of(d, L"pxcfg://MediaScan/Settings/AIContentNotify"), 1);
  EXPECT_EQ(int_of(d, L"pxdef://config/Features/UseNewFeatureStateTracking"), none);
  EXPECT_EQ(text_of(d, L"pxcfg://ZizavureDezedi/Exchange/BlockingFilenameReplacement"), L"Blocked_by_dorad.txt");
  EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/SoundsEnabled"), 1);
  EXPECT_EQ(d.size(), 1029u);  // the brand's entry beside the least a build holds
}

}  // namespace
