// A white 32-bit bitmap in a memory context to draw on, with the queries the drawing tests ask of its pixels:
// which pixels differ from a colour, their bounding box and counts.
//
// Thread safety: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "platform/gui/gdi/gdi.h"
#include "tests/support/machine_fixture.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace plx::testing {

inline bool empty_rect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

struct canvas {
  static constexpr COLORREF white = RGB(255, 255, 255);
  int width;
  int height;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ previous;

  canvas(int w, int h) : width(w), height(h), bitmap(CreateBitmap(w, h, 1, 32, nullptr)) {
    previous = SelectObject(dc, bitmap);
    clear();
  }
  ~canvas() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  canvas(const canvas&) = delete;
  canvas& operator=(const canvas&) = delete;

  void clear() { EXPECT_TRUE(PatBlt(dc, 0, 0, width, height, WHITENESS)); }
  COLORREF pixel(int x, int y) const { return GetPixel(dc, x, y); }
  // Pixels of `r` other than `color`.
  int count_in(const RECT& r, COLORREF color) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) n += pixel(x, y) != color;
    }
    return n;
  }
  int changed(COLORREF background) const { return count_in(RECT{0, 0, width, height}, background); }
  // Pixels exactly `color`.
  int count(COLORREF color) const { return width * height - changed(color); }
  // The bounding box of the pixels other than `background` (empty when there are none).
  RECT ink(COLORREF background) const {
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (pixel(x, y) == background) continue;
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
    return empty_rect(box) ? RECT{} : box;
  }
};

// A fresh machine for each test that draws.
class canvas_test : public machine_test {};

}  // namespace plx::testing
