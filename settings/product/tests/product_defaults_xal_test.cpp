// The built-in defaults as the xal build makes them.
#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "settings/product/tests/defaults_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::testing::brand_defaults;
using plx::settings::testing::none;

TEST_F(brand_defaults, TheXalTextsAndItsNetworkAwareness) {
  const auto defaults = build(-1);
  // `d` refers into the object `defaults` owns, so `defaults` has to live to the end of the test.
  const auto& d = *defaults;
  EXPECT_EQ(text_of(d, L"pxcfg://ZizavureDezedi/Exchange/BlockingFilenameReplacement"), L"Blocked_by_Xal.txt");
  EXPECT_EQ(text_of(d, L"pxcfg://ZizavureDezedi/Exchange/BlockingReplaceWith"),
            L"Xal blocked the content. For more information, please contact your system administrator.");
  EXPECT_EQ(int_of(d, L"pxcfg://FwSettings/Firewall/DrivenByNLA"), 1);
  EXPECT_EQ(int_of(d, L"pxcfg://FwSettings/Firewall/SupressNLAQuery"), 0);
  EXPECT_EQ(int_of(d, L"pxcfg://settings/Common/SoundsEnabled"), 0);
  // `none` is not 0: the next line expects a real 0, so a missing entry and a zero one are told
  // apart.
  EXPECT_EQ(int_of(d, L"pxcfg://settings/RemoteManagement/Enabled"), none);
  EXPECT_EQ(int_of(d, L"pxdef://config/GamingMode/DetectOnlyGames"), 0);
  // The exact total catches an entry gained or lost that no lookup above names.
  EXPECT_EQ(d.size(), 1028u);
}

}  // namespace
