// The language dialog in the sister brand's layout (this test program carries the Xal identity): the body's
// brand, the brand's own language table, and the dialog's back arrow in place of its bottom bar.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packages/setup_state/identity/setup_languages.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace {

class LanguageDialogXal : public plx::setup_testing::frame_page_test {};

TEST_F(LanguageDialogXal, TheDialogShowsTheBackArrowInPlaceOfTheBottomBar) {
  storage.edition = 16;
  show(plx::mervik::kPageIntro);
  EXPECT_EQ(attribute(L"body", "brand"), L"xal");
  EXPECT_EQ(plx::mervik::GetLanguageTable().size(), 26u);
  EXPECT_FALSE(has(L"back_xal", "hidden"));
  const std::optional<RECT> arrow = box(L"back_xal");
  ASSERT_TRUE(arrow);
  EXPECT_GT(arrow->right, arrow->left) << "the brand's layout shows its back arrow";

  engine_click(L"dlg_lang_hyper");
  EXPECT_FALSE(has(L"dlg_lang", "hidden"));
  EXPECT_FALSE(has(L"lang_back_xal", "hidden"));
  EXPECT_TRUE(has(L"back_xal", "hidden"));
  EXPECT_TRUE(has(L"dlg_bottom_lang", "hidden")) << "no bottom bar in this brand's dialog";
  keep_picture("language_dialog_xal");
  gui_events();

  engine_click(L"lang_back_xal");
  ASSERT_TRUE(eventually([&] { return has(L"dlg_lang", "hidden"); })) << "no reload";
  EXPECT_TRUE(has(L"lang_back_xal", "hidden"));
  EXPECT_FALSE(has(L"back_xal", "hidden"));
  const std::vector<std::string> events = gui_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "1.2.4") << "the dialog was left without a choice";
}

}  // namespace
