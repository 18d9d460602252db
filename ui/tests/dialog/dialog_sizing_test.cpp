// The dialog's size and place: measured from its page's body attributes or its minimum size, clamped to the
// work area (not when full screen), centred in it unless a saved rectangle inside it gives the place, and
// the size flags that centre it on its parent and make it topmost afterwards.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
