// The removal tool page for the sister brand Xal: both browse buttons are the brand's picture buttons, named
// "Change" for a screen reader and carrying no text of their own; the brand's editions offer each other.
#include <gtest/gtest.h>

#include "ui/setup/tests/pages/clear/clear_page_fixture.h"

namespace {

class ClearPageXal : public plx::setup_testing::clear_page_test {};

TEST_F(ClearPageXal, TheBrowseButtonsAreTheBrandsPictureButtons) {
  storage.edition = 15;
  ASSERT_NE(show_clear(), nullptr);
  for (const wchar_t* id : {L"choose_program_path", L"choose_data_path"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(id)));
    const std::wstring classes = attribute(id, "class").value_or(L"");
    EXPECT_NE(classes.find(L"px_button_browse"), std::wstring::npos);
    EXPECT_EQ(classes.find(L"px_button_grey"), std::wstring::npos);
    EXPECT_EQ(attribute(id, "acc_text"), L"Change");
    EXPECT_FALSE(has(id, "IDS"));
  }
  EXPECT_EQ(current_edition(), 15);
  EXPECT_EQ(edition_options().size(), 3u);
}

}  // namespace
