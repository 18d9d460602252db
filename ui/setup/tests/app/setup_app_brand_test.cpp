// The window icon of the sister brand's product: this test program carries that brand's identity
// (ui/tests/resources/scripting/sister_brand.json), whose icon comes before any edition's.
#include <gtest/gtest.h>

#include "platform/gui/gdi/resource_pictures.h"
#include "products/identity/this_product.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

using plx::setup_testing::setup_gui_test;

class SetupAppBrandTest : public setup_gui_test {};

TEST_F(SetupAppBrandTest, TheSisterBrandsIconComesBeforeTheEditions) {
  ASSERT_EQ(plx::branding::GetThisBrand(), plx::branding::Brand::xal);
  for (const std::int32_t edition : {-1, 19, 21, 22}) {
    SCOPED_TRACE(testing::Message() << "edition " << edition);
    storage.edition = edition;
    ASSERT_TRUE(start_gui());
    for (const WPARAM kind : {ICON_BIG, ICON_SMALL}) {
      plx::platform::icon_facts facts;
      ASSERT_TRUE(plx::platform::describe_icon(
          reinterpret_cast<HICON>(SendMessageW(window_handle(), WM_GETICON, kind, 0)), facts));
      EXPECT_EQ(facts.width, 20) << "icon 107";
    }
    stop_gui();
  }
}

}  // namespace
