// Pens and shapes: lines without their end point, rectangles with pen and brush, rectangle fills and frames,
// and the stock objects.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/gdi/gdi_shapes.h"
#include "platform/gui/tests/gdi/canvas_fixtures.h"

namespace {

using plx::testing::canvas;
using plx::testing::canvas_test;

// Draws lines, rectangles, fills and frames on small white canvases and compares the exact pixels,
// then checks the handles of stock objects. Most checks pair the bounding box of the drawn pixels
// with a count, so a stray pixel and a missing one both show. The canvas keeps its drawing and its
// selected objects between steps, so a step that needs a white surface clears it first, and the
// pen or brush chosen earlier stays in force until replaced.
class shapes_test : public canvas_test {};

constexpr COLORREF k_red = RGB(255, 0, 0);
constexpr COLORREF k_green = RGB(0, 200, 0);

TEST_F(shapes_test, LinesLeaveTheirEndPointUndrawn) {
  canvas c(20, 20);
  const HPEN red = CreatePen(PS_SOLID, 1, k_red);
  ASSERT_NE(red, nullptr);
  const HGDIOBJ before = SelectObject(c.dc, red);
  EXPECT_EQ(GetStockObject(BLACK_PEN), before) << "a new context holds the black pen";
  struct line_case {
    POINT from, to;
    std::vector<POINT> drawn;
  };
  // Each list holds the start but not the end: (2, 2) to (6, 2) draws x 2 to 5. A line that ends
  // where it starts draws nothing.
  const line_case cases[] = {
      {{2, 2}, {6, 2}, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {{6, 9}, {6, 6}, {{6, 9}, {6, 8}, {6, 7}}},
      {{0, 10}, {3, 13}, {{0, 10}, {1, 11}, {2, 12}}},
      {{5, 5}, {5, 5}, {}},
  };
  for (const line_case& l : cases) {
    c.clear();
    ASSERT_TRUE(MoveToEx(c.dc, l.from.x, l.from.y, nullptr));
    ASSERT_TRUE(LineTo(c.dc, l.to.x, l.to.y));
    for (const POINT& p : l.drawn) EXPECT_EQ(k_red, c.pixel(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(static_cast<int>(l.drawn.size()), c.changed(c.white)) << "only the line, without its end point";
    EXPECT_EQ(c.white, c.pixel(l.to.x, l.to.y));
    POINT now{};
    // MoveToEx hands back the position it replaces, which is how the test reads where LineTo left
    // it. Moving to 0, 0 does no harm, since each case sets its own start.
    MoveToEx(c.dc, 0, 0, &now);
    EXPECT_EQ(l.to.x, now.x) << "the current position moves to the end";
    EXPECT_EQ(l.to.y, now.y);
  }

  // A wider pen covers its width across the path; the null pen draws nothing.
  c.clear();
  // SelectObject returns the pen that was in use, so the old pen is deleted only once the new one
  // has taken its place.
  DeleteObject(SelectObject(c.dc, CreatePen(PS_SOLID, 3, k_red)));
  MoveToEx(c.dc, 4, 10, nullptr);
  LineTo(c.dc, 14, 10);
  EXPECT_EQ((RECT{3, 9, 15, 12}), c.ink(c.white)) << "points 4 to 13, each 3 pixels square";
  c.clear();
  DeleteObject(SelectObject(c.dc, GetStockObject(NULL_PEN)));
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 19, 19);
  EXPECT_EQ(0, c.changed(c.white));

  // Lines of any length cost no more than the surface: only what crosses it is drawn.
  DeleteObject(SelectObject(c.dc, CreatePen(PS_SOLID, 1, k_red)));
  // The line from -k_far to k_far is 4294967294 long, more than an int holds, so its length and
  // slope need wider arithmetic.
  constexpr int k_far = std::numeric_limits<int>::max();
  MoveToEx(c.dc, -k_far, 5, nullptr);
  ASSERT_TRUE(LineTo(c.dc, k_far, 5));
  EXPECT_EQ((RECT{0, 5, 20, 6}), c.ink(c.white));
  c.clear();
  MoveToEx(c.dc, 0, 1 << 30, nullptr);
  // The canvas is not cleared after this line. The count of 20 below, one pixel per row of the
  // diagonal, therefore also proves that this one drew nothing.
  ASSERT_TRUE(LineTo(c.dc, 1 << 30, (1 << 30) + 7));
  MoveToEx(c.dc, -k_far, -k_far, nullptr);
  ASSERT_TRUE(LineTo(c.dc, k_far, k_far));
  EXPECT_EQ((RECT{0, 0, 20, 20}), c.ink(c.white)) << "the far line misses; the long diagonal crosses";
  EXPECT_EQ(20, c.changed(c.white));

  EXPECT_EQ(nullptr, CreatePen(7, 1, k_red));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(shapes_test, RectanglesFillsAndFramesCoverTheirPixels) {
  canvas c(20, 20);
  const HBRUSH green = CreateSolidBrush(k_green);
  SelectObject(c.dc, green);
  ASSERT_TRUE(Rectangle(c.dc, 2, 3, 8, 9));
  EXPECT_EQ((RECT{2, 3, 8, 9}), c.ink(c.white));
  for (int y = 3; y < 9; ++y) {
    for (int x = 2; x < 8; ++x) {
      // Right and bottom are excluded, so the rectangle 2, 3, 8, 9 ends at x 7 and y 8, and the
      // black pen draws on those outermost pixels.
      const bool edge = x == 2 || x == 7 || y == 3 || y == 8;
      ASSERT_EQ(edge ? RGB(0, 0, 0) : k_green, c.pixel(x, y)) << x << "," << y;
    }
  }
  // The null pen leaves the right and bottom edge out; the null brush leaves the inside alone.
  c.clear();
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 2, 3, 8, 9);
  EXPECT_EQ((RECT{2, 3, 7, 8}), c.ink(c.white));
  // Without a pen the fill covers x 2 to 6 and y 3 to 7, 5 × 5 pixels.
  EXPECT_EQ(25, c.count(k_green));
  c.clear();
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  Rectangle(c.dc, 8, 9, 2, 3);  // corners in any order
  // Only the outline of the 6 × 6 square is drawn: 36 pixels less the 4 × 4 inside.
  EXPECT_EQ(20, c.changed(c.white));
  EXPECT_EQ(c.white, c.pixel(4, 5));

  c.clear();
  const RECT r{1, 1, 5, 4};
  EXPECT_NE(0, FillRect(c.dc, &r, green));
  EXPECT_EQ(r, c.ink(c.white)) << "right and bottom excluded";
  EXPECT_EQ(12, c.count(k_green));
  c.clear();
  const RECT f{10, 10, 15, 14};
  EXPECT_NE(0, FrameRect(c.dc, &f, green));
  EXPECT_EQ(f, c.ink(c.white));
  // The frame is one pixel wide inside a 5 × 4 rectangle: 20 pixels less the 3 × 2 left in the
  // middle.
  EXPECT_EQ(14, c.count(k_green));
  // The width of this rectangle overflows a LONG, so it has to be clipped to the canvas before
  // anything is measured; 400 is the whole 20 × 20 surface.
  const RECT everything{std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min(),
                        std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()};
  EXPECT_NE(0, FillRect(c.dc, &everything, green));
  EXPECT_EQ(400, c.count(k_green));
  EXPECT_NE(0, FrameRect(c.dc, &everything, green));
  EXPECT_EQ(0, FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(6)));
  EXPECT_EQ(0, FillRect(c.dc, nullptr, green));
  // NULL_BRUSH replaced this brush in the context earlier, so it is free to be deleted.
  DeleteObject(green);
}

TEST_F(shapes_test, StockObjectsAreSharedAndOutliveDeleteObject) {
  canvas c(4, 4);
  struct stock_case {
    int index;
    DWORD type;
    COLORREF color;  // brushes: what FillRect paints
  };
  for (const stock_case& s : {stock_case{WHITE_BRUSH, OBJ_BRUSH, RGB(255, 255, 255)},
                              {LTGRAY_BRUSH, OBJ_BRUSH, RGB(192, 192, 192)}, {GRAY_BRUSH, OBJ_BRUSH, RGB(128, 128, 128)},
                              {DKGRAY_BRUSH, OBJ_BRUSH, RGB(64, 64, 64)}, {BLACK_BRUSH, OBJ_BRUSH, RGB(0, 0, 0)},
                              {WHITE_PEN, OBJ_PEN, 0}, {BLACK_PEN, OBJ_PEN, 0}, {NULL_PEN, OBJ_PEN, 0},
                              {SYSTEM_FONT, OBJ_FONT, 0}, {DEFAULT_GUI_FONT, OBJ_FONT, 0},
                              {ANSI_FIXED_FONT, OBJ_FONT, 0}}) {
    const HGDIOBJ object = GetStockObject(s.index);
    ASSERT_NE(object, nullptr) << s.index;
    EXPECT_EQ(object, GetStockObject(s.index));
    EXPECT_EQ(s.type, GetObjectType(object));
    // DeleteObject reports success on a stock object without removing it; the handle must keep its
    // type, and a brush must still paint.
    EXPECT_TRUE(DeleteObject(object));
    EXPECT_EQ(s.type, GetObjectType(object)) << "a stock object stays";
    if (s.type == OBJ_BRUSH) {
      const RECT all{0, 0, 4, 4};
      // The fill covers all 4 × 4 pixels, so no clearing is needed between brushes.
      FillRect(c.dc, &all, static_cast<HBRUSH>(object));
      EXPECT_EQ(16, c.count(s.color)) << s.index;
    }
  }
  // Index 9 is a gap in the stock numbering between the pens and the fonts, and 99 lies past its
  // end.
  EXPECT_EQ(nullptr, GetStockObject(9));
  EXPECT_EQ(nullptr, GetStockObject(99));
}

}  // namespace
