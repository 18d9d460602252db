// The commands that change the dialog's view, by clicks: the expandable bottom (checked states toggled, only
// the height computed again, the window centred in the work area; nothing on a page without it) and the view
// modes (the nearest holder above the sender switches, the sender gains the expanded or collapsed state, and
// the window is sized again unless the holder lies inside a frame).
#include <gtest/gtest.h>

#include <string>

#include "ui/tests/dialog_commands/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;
using plx::testing::attribute_of;
using plx::testing::state_of;

RECT window_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}
int height_of(const RECT& r) { return r.bottom - r.top; }
int width_of(const RECT& r) { return r.right - r.left; }

class dialog_view_commands_test : public dialog_test {
 protected:
  // Makes the window 50 pixels taller than its page needs, as a person sizing it would, so that a size
  // computed again shows; the stretched rectangle.
  RECT stretch() {
    RECT r = window_rect(hwnd());
    on_dialog([&] { MoveWindow(hwnd(), r.left, r.top, width_of(r), height_of(r) + 50, TRUE); });
    return window_rect(hwnd());
  }
};

TEST_F(dialog_view_commands_test, ExpandBottomTogglesTheCheckedStatesAndRecomputesOnlyTheHeight) {
  ASSERT_TRUE(open(L"IDR_HTM_CMD_EXPAND"));
  const RECT before = window_rect(hwnd());
  ASSERT_TRUE(click(L"#expand"));
  ASSERT_TRUE(wait_until([&] { return (state_of(element(L"#expandable")) & STATE_CHECKED) != 0; }));
  on_dialog([&] { EXPECT_TRUE(state_of(element(L"#expand")) & STATE_CHECKED) << "the sender too"; });
  const RECT expanded = window_rect(hwnd());
  EXPECT_GE(height_of(expanded), height_of(before) + 120) << "the shown part's height";
  EXPECT_EQ(width_of(expanded), width_of(before)) << "the width is not computed again, though the part is wider";
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(expanded.left, work.left + (work.right - work.left) / 2 - width_of(expanded) / 2);
  EXPECT_EQ(expanded.top, work.top + (work.bottom - work.top) / 2 - height_of(expanded) / 2);

  ASSERT_TRUE(click(L"#expand"));
  ASSERT_TRUE(wait_until([&] { return (state_of(element(L"#expandable")) & STATE_CHECKED) == 0; }));
  on_dialog([&] { EXPECT_FALSE(state_of(element(L"#expand")) & STATE_CHECKED); });
  EXPECT_EQ(height_of(window_rect(hwnd())), height_of(before));
}

TEST_F(dialog_view_commands_test, ExpandBottomOnAPageWithoutTheExpandablePartChangesNothing) {
  ASSERT_TRUE(open(L"IDR_HTM_CMD_BUTTONS"));
  const RECT before = stretch();
  EXPECT_EQ(send_element_command(L"#ok", L"expand_bottom"), 1) << "a dialog command all the same";
  on_dialog([&] {
    EXPECT_EQ(dialog().m_LastCommand, L"expand_bottom");
    EXPECT_FALSE(state_of(element(L"#ok")) & STATE_CHECKED);
  });
  const RECT after = window_rect(hwnd());
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_FALSE(ended());
}

struct mode_case {
  const char* name;
  const wchar_t* sender;
  const wchar_t* holder;
  const wchar_t* mode_after;
  UINT state_gained;
  bool resized;       // the window's height is computed again
  int height_change;  // then the sign of its change from the page's first height
};

class dialog_view_mode_test : public dialog_view_commands_test, public ::testing::WithParamInterface<mode_case> {};

TEST_P(dialog_view_mode_test, MoreLessSwitchesTheNearestHolderAboveTheSender) {
  const mode_case& c = GetParam();
  ASSERT_TRUE(open(L"IDR_HTM_CMD_VIEW_MODE"));
  // The frame's page is there too.
  ASSERT_TRUE(wait_until([&] { return element(c.sender) != nullptr; }));
  const RECT before = window_rect(hwnd());
  const RECT stretched = stretch();
  UINT state_before = 0;
  on_dialog([&] { state_before = state_of(element(c.sender)); });
  ASSERT_TRUE(click(c.sender));
  ASSERT_TRUE(wait_until([&] { return attribute_of(element(c.holder), "view_mode") == c.mode_after; }));
  on_dialog([&] {
    const UINT state = state_of(element(c.sender));
    EXPECT_TRUE(state & c.state_gained);
    EXPECT_EQ(state & state_before, state_before) << "no state is removed";
    EXPECT_EQ(dialog().m_LastCommand, L"more_less");
  });
  const int height = height_of(window_rect(hwnd()));
  if (!c.resized) {
    EXPECT_EQ(height, height_of(stretched)) << "the size the person gave stays";
    return;
  }
  const int change = height - height_of(before);
  EXPECT_EQ((change > 0) - (change < 0), c.height_change) << change;
}

INSTANTIATE_TEST_SUITE_P(
    Holders, dialog_view_mode_test,
    ::testing::Values(
        mode_case{"DetailedBecomesSimple", L"#from_detailed", L"#detailed_holder", L"simple", STATE_COLLAPSED, true,
                  -1},
        mode_case{"SimpleBecomesDetailed", L"#from_simple", L"#simple_holder", L"detailed", STATE_EXPANDED, true, 1},
        mode_case{"NoValueBecomesDetailed", L"#from_empty", L"#empty_holder", L"detailed", STATE_EXPANDED, true, 1},
        mode_case{"TheSendersOwnModeIsNotLookedAt", L"#self", L"#self_holder", L"detailed", STATE_EXPANDED, true, 0},
        mode_case{"InsideAFrameNoResize", L"#from_frame", L"#framed_holder", L"detailed", STATE_EXPANDED, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
