// The setup window's size from the screen and the DPI (the small layout when the normal one does not fit, a
// quarter of the screen's width left over when neither does), laid out again when the display changes; its
// HTML caption as the drag area; and the taskbar list it makes for its taskbar button.
#include <string>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_bridge.h"
#include "platform/gui/display/display_settings.h"
#include "ui/setup/tests/support/setup_window_fixture.h"

namespace {

using plx::setup_testing::display_case;
using plx::setup_testing::k_gui_wait;

constexpr std::uint32_t k_caption = 0xFF203060u;
constexpr std::uint32_t k_caption_inactive = 0xFF5A6480u;

struct layout_case {
  const char* name;
  display_case display;
  int width, height;
  bool low_resolution;
  int frame_width, frame_height;
};

class SetupWndLayout : public plx::setup_testing::setup_window_test,
                       public ::testing::WithParamInterface<layout_case> {
 protected:
  display_case display() const override { return GetParam().display; }
};

TEST_P(SetupWndLayout, TheWindowTakesTheSizeOfItsScreenAndDpiCentredOnTheScreen) {
  const layout_case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(show_frame_page());

  const RECT r = window_rect();
  EXPECT_EQ(r.right - r.left, c.width);
  EXPECT_EQ(r.bottom - r.top, c.height);
  EXPECT_EQ(r.left, (c.display.width - c.width) / 2);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, c.display.height);
  EXPECT_EQ(window()->LowResolution(), c.low_resolution);
  EXPECT_EQ(attribute(L"body", "low_resolution").has_value(), c.low_resolution);
  EXPECT_FALSE(attribute(L"body", "rounded_corners").has_value()) << "the window has no rounded region";
  EXPECT_EQ(style(L"main_frame", "width"), std::to_wstring(c.frame_width) + L"px");
  EXPECT_EQ(style(L"main_frame", "height"), std::to_wstring(c.frame_height) + L"px");

  const plx::platform::picture p = keep_picture(std::string("setup-window-") + c.name);
  ASSERT_EQ(p.width, c.width);
  ASSERT_EQ(p.height, c.height);
  EXPECT_TRUE(p.at(4, 4) == k_caption || p.at(4, 4) == k_caption_inactive) << std::hex << p.at(4, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SetupWndLayout,
    ::testing::Values(layout_case{"1366x768-96", {1366, 768, 96}, 1010, 674, false, 1010, 674},
                      // 1515 × 1011 and 1125 × 825 do not fit: three quarters of the width, 1.45 : 1.
                      layout_case{"1366x768-144", {1366, 768, 144}, 1024, 706, true, 1125, 825},
                      layout_case{"1024x600-96", {1024, 600, 96}, 750, 550, true, 750, 550}),
    [](const ::testing::TestParamInfo<layout_case>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

class SetupWndFrame : public plx::setup_testing::setup_window_test {
 protected:
  void SetUp() override {
    setup_window_test::SetUp();
    if (HasFatalFailure()) return;
    storage.debug = true;  // the language link in the caption shows only with the debug switch
    show_frame_page();
  }
};

TEST_F(SetupWndFrame, ADisplayChangeLaysTheWindowOutAgainAndReloadsThePage) {
  Json::Value small;
  small["width"] = 1024;
  small["height"] = 600;
  small["bits_per_pixel"] = 32;
  small["dpi"] = 96;
  plx::platform::set_display(small);

  ASSERT_EQ(WaitForSingleObject(window()->PageShownEvent(), k_gui_wait), WAIT_OBJECT_0) << "the page reloads";
  EXPECT_TRUE(eventually([&] {
    const RECT r = window_rect();
    return r.right - r.left == 750 && r.bottom - r.top == 550 && attribute(L"body", "low_resolution").has_value();
  })) << "the small layout on the reloaded page";
  EXPECT_EQ(window()->CurrentPage(), plx::mervik::kPageProgress);
  EXPECT_EQ(attribute(L"page", "src"), L"res:progress" + std::wstring(39 - 12, L' '));
  keep_picture("setup-window-after-display-change");
}

TEST_F(SetupWndFrame, TheCaptionDragsTheWindowAndItsButtonsStayClickable) {
  const RECT window = window_rect();
  const auto hit = [&](LONG x, LONG y) {
    return SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(window.left + x, window.top + y));
  };
  const auto centre = [](const RECT& b) { return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}; };
  const std::optional<RECT> caption = box(L"caption");
  const std::optional<RECT> title = box(L"title");
  ASSERT_TRUE(caption && title);

  // The caption where no button is, up to its edges.
  EXPECT_EQ(hit(caption->left + 2, (caption->top + caption->bottom) / 2), HTCAPTION);
  EXPECT_EQ(hit(title->left + 1, caption->top), HTCAPTION) << "top edge";
  EXPECT_EQ(hit(title->left + 1, caption->bottom), HTCAPTION) << "bottom edge";
  for (const wchar_t* id : {L"close", L"help", L"minimize", L"dlg_lang_hyper", L"dlg_lang_hyper_text"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(id)));
    const std::optional<RECT> button = box(id);
    ASSERT_TRUE(button);
    EXPECT_EQ(hit(centre(*button).x, centre(*button).y), HTCLIENT);
    EXPECT_EQ(hit(button->left, centre(*button).y), HTCLIENT) << "left edge";
  }
  const std::optional<RECT> next = box(L"next");
  ASSERT_TRUE(next);
  EXPECT_EQ(hit(centre(*next).x, centre(*next).y), HTCLIENT) << "below the caption";
}

TEST_F(SetupWndFrame, TheBodyIsMarkedWhileTheWindowHasLostTheFocus) {
  SendMessageW(hwnd(), WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(attribute(L"body", "lost_focus"), std::wstring());
  SendMessageW(hwnd(), WM_SETFOCUS, 0, 0);
  EXPECT_FALSE(attribute(L"body", "lost_focus").has_value());
}

TEST_F(SetupWndFrame, TheFirstShowingBringsATaskbarListAndEachNewButtonReplacesIt) {
  ITaskbarList3* first = nullptr;
  ASSERT_TRUE(eventually([&] {
    gui([&] { first = window()->TaskbarList(); });
    return first != nullptr;
  })) << "the window made no taskbar list for its button";

  ITaskbarList3* replaced = nullptr;
  ULONG left_of_first = 99;
  gui([&] {
    ITaskbarList3* held = window()->TaskbarList();
    held->AddRef();
    SendMessageW(hwnd(), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    replaced = window()->TaskbarList();
    left_of_first = held->Release();
  });
  EXPECT_NE(replaced, nullptr);
  EXPECT_NE(replaced, first);
  EXPECT_EQ(left_of_first, 0u) << "the window released the list it replaced";
}

}  // namespace
