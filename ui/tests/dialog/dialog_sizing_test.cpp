// The dialog's size and place: measured from its page's body attributes or its minimum size, clamped to the
// work area (not when full screen), centred in it unless a saved rectangle inside it gives the place, and
// the size flags that centre it on its parent and make it topmost afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/progress/mm_timer.h"
#include "ui/resources_urls/ui_language.h"

#include "ui/tests/dialog/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;

constexpr UINT kFrameless = PxHtm_Dialog::kFrameless;

std::string text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// `width` × `height` centred in the work area.
RECT centred(LONG width, LONG height) {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const LONG left = area.left + (area.right - area.left) / 2 - width / 2;
  const LONG top = area.top + (area.bottom - area.top) / 2 - height / 2;
  return {left, top, left + width, top + height};
}

using dialog_sizing_test = dialog_test;

TEST_F(dialog_sizing_test, TheBodysAttributesOrThePagesMinimumSizeGiveTheWindowSizeCentredInTheWorkArea) {
  const RECT area = work_area();
  const LONG screen_width = GetSystemMetrics(SM_CXSCREEN);
  const LONG screen_height = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GT(screen_height, area.bottom - area.top) << "the profile's taskbar takes part of the screen";
  struct row {
    const char* what;
    const wchar_t* page;
    RECT expected;
  };
  const row rows[] = {
      {"initial width and height", L"IDR_HTM_DLG_SIZED_BOTH", centred(500, 300)},
      {"only an initial width falls through to the optimal size", L"IDR_HTM_DLG_WIDTH_ONLY", centred(800, 560)},
      {"full screen: the screen, beyond the work area", L"IDR_HTM_DLG_FULL_SCREEN",
       centred(screen_width, screen_height)},
      {"the page's minimum size", L"IDR_HTM_DLG_PLAIN", centred(320, 200)},
      {"a page larger than the work area is clamped to it", L"IDR_HTM_DLG_HUGE", area},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(open(r.page, kFrameless), nullptr);
    EXPECT_EQ(text(window_rect()), text(r.expected));
  }
}

class saved_rect_test : public dialog_test {
 protected:
  void configure(test_dialog& d) override {
    if (size_flags) d.m_SizeFlags = size_flags;
  }
  UINT size_flags = 0;
};

TEST_F(saved_rect_test, ASavedRectangleInsideTheWorkAreaKeepsItsPlaceAndGivesTheSizesItsFlagsName) {
  const RECT area = work_area();
  struct row {
    const char* what;
    UINT size_flags;  // 0: the constructor's (0x3C, or 0x3F for a resizable dialog)
    UINT style;
    RECT saved;
    RECT expected;
  };
  const RECT inside{area.left + 100, area.top + 120, area.left + 700, area.top + 520};
  const RECT beyond{area.right - 50, area.top + 120, area.right + 550, area.top + 520};
  const row rows[] = {
      {"the place only (0x3C): the page's size", 0, kFrameless, inside,
       {inside.left, inside.top, inside.left + 320, inside.top + 200}},
      {"place and size (0x3F of a resizable dialog)", 0, kFrameless | PxHtm_Dialog::kResizable, inside, inside},
      {"width only (0x1D): the height from the page", 0x1D, kFrameless, inside,
       {inside.left, inside.top, inside.left + 600, inside.top + 200}},
      {"a place beyond the work area: centred", 0, kFrameless, beyond, centred(320, 200)},
      {"a saved size too large for the work area is clamped and centred", 0x1F, kFrameless,
       {area.left, area.top, area.left + 9000, area.top + 9000}, area},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    settings().Store(L"rect_v8_DLG_PLAIN", r.saved);
    size_flags = r.size_flags;
    ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", r.style), nullptr);
    EXPECT_EQ(text(window_rect()), text(r.expected));
  }
  settings().settings.clear();
  ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", kFrameless), nullptr);
  EXPECT_EQ(text(window_rect()), text(centred(320, 200))) << "nothing saved: centred";
}

TEST_F(saved_rect_test, SizeFlagsCentreOnTheParentAndMakeTheWindowTopmostAfterwards) {
  // The parent: a plain window of this thread away from the work area's centre.
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_POPUP | WS_VISIBLE, 40, 60, 600, 400, nullptr, nullptr));
  size_flags = 0x3C | PxHtm_Dialog::kCentreOnParent | PxHtm_Dialog::kTopmost;
  ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", kFrameless, parent.GetSafeHwnd()), nullptr);
  const RECT r = window_rect();
  EXPECT_EQ(text(r), text(RECT{40 + 300 - 160, 60 + 200 - 100, 40 + 300 + 160, 60 + 200 + 100}));
  EXPECT_TRUE(GetWindowLongW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);

  size_flags = 0x3C;
  ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", kFrameless, parent.GetSafeHwnd()), nullptr);
  EXPECT_EQ(text(window_rect()), text(centred(320, 200))) << "without 0x100 the work area centres it";
  EXPECT_FALSE(GetWindowLongW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  close();
  parent.DestroyWindow();
}

TEST_F(dialog_sizing_test, RoundedAndRectangularRegionsFollowTheClientArea) {
  struct row {
    const char* what;
    UINT style;
    int kind;
    RECT box;
  };
  // The plain page's window is 320 x 200.
  const row rows[] = {
      {"rounded: one pixel beyond the client area, corners cut", kFrameless | PxHtm_Dialog::kRounded, COMPLEXREGION,
       {0, 0, 321, 201}},
      {"rectangular: the client rectangle", kFrameless | PxHtm_Dialog::kRectRegion, SIMPLEREGION, {0, 0, 320, 200}},
      {"neither: no region", kFrameless, ERROR_REGION, {0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", r.style), nullptr);
    RECT box{};
    EXPECT_EQ(GetWindowRgnBox(hwnd(), &box), r.kind);
    EXPECT_EQ(text(box), text(r.box));
  }
  // The window takes its page's corners: a point of the cut corner finds what lies below the dialog.
  ASSERT_NE(open(L"IDR_HTM_DLG_PLAIN", kFrameless | PxHtm_Dialog::kRounded), nullptr);
  const RECT r = window_rect();
  EXPECT_NE(WindowFromPoint(POINT{r.left + 1, r.top + 1}), hwnd());
  EXPECT_EQ(WindowFromPoint(POINT{r.left + 160, r.top + 100}), hwnd());
}

TEST_F(dialog_sizing_test, ACompletePageNamesTheWindowJoinsTheTimerRegistryAndIsLoggedWhenTracked) {
  settings().track = true;
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  wchar_t title[64] = {};
  GetWindowTextW(hwnd(), title, 64);
  EXPECT_STREQ(title, L"Caption title") << "the localised text of \"title\"";
  const std::vector<HWND> timed = CMMTimer::Instance().Windows();
  EXPECT_NE(std::find(timed.begin(), timed.end(), hwnd()), timed.end());
  EXPECT_EQ(settings().tracked, std::vector<std::wstring>{L"dialog/IDR_HTM_DLG_CAPTION"});
  EXPECT_EQ(settings().logged, std::vector<std::wstring>{L"0 dialog IDR_HTM_DLG_CAPTION []"});
  const HWND window = hwnd();
  close();
  const std::vector<HWND> after = CMMTimer::Instance().Windows();
  EXPECT_EQ(std::find(after.begin(), after.end(), window), after.end()) << "unregistered at WM_DESTROY";
  EXPECT_EQ(app().saved, std::vector<std::wstring>{L"rect_v8_DLG_CAPTION=0"}) << "the rectangle saved";

  settings().track = false;
  settings().logged.clear();
  app().saved.clear();
  SetupHostedFlag = true;
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  const std::vector<HWND> hosted = CMMTimer::Instance().Windows();
  EXPECT_EQ(std::find(hosted.begin(), hosted.end(), hwnd()), hosted.end()) << "a hosted setup registers nothing";
  close();
  SetupHostedFlag = false;
  EXPECT_TRUE(app().saved.empty()) << "and saves nothing";
  EXPECT_TRUE(settings().logged.empty());
}

}  // namespace
