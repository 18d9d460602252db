// Regions and window regions: the shapes' boxes and points, and a round window that nothing finds in its cut
// corners.
#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/gdi/window_painting.h"

namespace {

using namespace plx::testing;

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

using window_regions_test = window_test;

TEST_F(window_regions_test, ShapesAnswerTheirBoxesAndPoints) {
  // Each row creates its region while the table is built, and the loop deletes it. A handle
  // therefore serves one row only, which is why the round shape is created twice.
  struct row {
    const char* what;
    HRGN region;
    int kind;
    RECT box;
    POINT inside;
    POINT outside;
  };
  // Right and bottom edges lie outside: (29, 39) belongs to the rectangle, (30, 39) does not. The
  // round corners have a radius of 26, so (1, 1) lies about 35 from the corner's centre (26, 26)
  // and is cut off, as is (198, 98), about 34 from (174, 74).
  const row rows[] = {
      {"rectangle", CreateRectRgn(10, 20, 30, 40), SIMPLEREGION, {10, 20, 30, 40}, {10, 20}, {30, 39}},
      {"corners swapped", CreateRectRgn(30, 40, 10, 20), SIMPLEREGION, {10, 20, 30, 40}, {29, 39}, {9, 20}},
      {"empty", CreateRectRgn(5, 5, 5, 9), NULLREGION, {0, 0, 0, 0}, {-1, -1}, {5, 5}},
      {"round", CreateRoundRectRgn(0, 0, 200, 100, 52, 52), COMPLEXREGION, {0, 0, 200, 100}, {26, 1}, {1, 1}},
      {"round, far corner", CreateRoundRectRgn(0, 0, 200, 100, 52, 52), COMPLEXREGION, {0, 0, 200, 100},
       {199, 50}, {198, 98}},
  };
  for (const row& c : rows) {
    ASSERT_NE(c.region, nullptr) << c.what;
    // Starts non-empty, so that the row with the empty region shows that GetRgnBox really writes
    // an empty box.
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(c.region, &box), c.kind) << c.what;
    EXPECT_TRUE(same(box, c.box)) << c.what;
    // An empty region has no point inside; its `inside` value is a filler and is not tested.
    if (c.kind != NULLREGION) {
      EXPECT_TRUE(PtInRegion(c.region, c.inside.x, c.inside.y)) << c.what;
    }
    EXPECT_FALSE(PtInRegion(c.region, c.outside.x, c.outside.y)) << c.what;
    EXPECT_EQ(GetObjectType(c.region), OBJ_REGION) << c.what;
    EXPECT_TRUE(DeleteObject(c.region)) << c.what;
    EXPECT_EQ(GetRgnBox(c.region, &box), ERROR_REGION) << c.what;
  }
}

TEST_F(window_regions_test, ARoundWindowIsFoundOnlyInsideItsRegion) {
  // Created first, so it lies under the round window and is what a point in a cut corner should
  // find.
  const HWND below = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 300, 300});
  const HWND round = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
  ASSERT_NE(round, nullptr);
  ASSERT_EQ(WindowFromPoint(POINT{1, 1}), round) << "without a region the whole rectangle counts";
  // Clears the update left from creation. The update rectangle checked further down can then only
  // stem from SetWindowRgn, whose last argument TRUE asks for a redraw.
  ASSERT_TRUE(ValidateRect(round, nullptr));
  const HRGN region = CreateRoundRectRgn(0, 0, 200, 100, 52, 52);
  ASSERT_EQ(SetWindowRgn(round, region, TRUE), 1);
  EXPECT_FALSE(DeleteObject(region)) << "the window owns the region";

  RECT box{};
  EXPECT_EQ(GetWindowRgnBox(round, &box), COMPLEXREGION);
  EXPECT_TRUE(same(box, RECT{0, 0, 200, 100}));
  struct row {
    POINT point;
    HWND found;
    LRESULT hit;
  };
  // The round window sits at the screen's origin, so screen points and region points are the same
  // numbers. (26, 0) is where the top edge begins after the arc; (250, 50) is beside the window
  // altogether.
  const row rows[] = {
      {{1, 1}, below, HTNOWHERE},      {{100, 50}, round, HTCLIENT}, {{198, 98}, below, HTNOWHERE},
      {{26, 0}, round, HTCLIENT},      {{250, 50}, below, HTNOWHERE},
  };
  for (const row& c : rows) {
    EXPECT_EQ(WindowFromPoint(c.point), c.found) << c.point.x << "," << c.point.y;
    EXPECT_EQ(SendMessageW(round, WM_NCHITTEST, 0, MAKELPARAM(c.point.x, c.point.y)), c.hit)
        << c.point.x << "," << c.point.y;
  }
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(round, &update, FALSE)) << "redraw asked for";

  // A null region takes the shape away: there is no box to report any more, and the corner (1, 1)
  // belongs to the window again.
  ASSERT_EQ(SetWindowRgn(round, nullptr, FALSE), 1);
  EXPECT_EQ(GetWindowRgnBox(round, &box), ERROR_REGION);
  EXPECT_EQ(WindowFromPoint(POINT{1, 1}), round);
  DestroyWindow(round);
  DestroyWindow(below);
}

}  // namespace
