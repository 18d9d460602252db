// The result page in the sister brand's program: its log button takes that brand's look.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "ui/setup/tests/pages/outro/outro_page_fixture.h"

namespace {

class OutroPageXal : public plx::setup_testing::outro_page_test {};

TEST_F(OutroPageXal, TheLogButtonTakesTheSisterBrandsClass) {
  record_outcome(2, true, 1, 0xA002);
  std::optional<std::wstring> link_class, brand;
  bool link_shown = false;
  const std::int32_t answer = run_outro([&] {
    link_shown = shown(L"txt6");
    link_class = attribute(L"txt6", "class");
    brand = attribute(L"body", "brand");
    engine_click(L"done");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(brand, L"xal");
  EXPECT_TRUE(link_shown);
  EXPECT_EQ(link_class, L"px_button_log");
}

}  // namespace
