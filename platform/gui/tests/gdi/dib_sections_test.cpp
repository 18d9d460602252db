// DIB sections whose bits are the bitmap's pixels either way their rows run, nearest-pixel stretching (a key
// cap drawn from a bitmap's first column), and device-independent images drawn into contexts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/errors.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/tests/gdi/canvas_fixtures.h"

namespace {

using plx::testing::canvas;
using plx::testing::canvas_test;

class dib_sections_test : public canvas_test {};

BITMAPINFO header(int width, int height, WORD bits = 32) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
  return info;
}

// A distinct colour for each source pixel.
COLORREF source_color(int x, int y) { return RGB(static_cast<BYTE>(40 * x + 10), static_cast<BYTE>(60 * y + 5), 99); }
std::uint32_t dib_value(COLORREF c) { return GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16; }

TEST_F(dib_sections_test, TheBitsAreThePixelsEitherWayTheRowsRun) {
  for (const bool top_down : {true, false}) {
    SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
    const BITMAPINFO info = header(3, 2 * (top_down ? -1 : 1));
    void* bits = nullptr;
    const HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bits, nullptr);
    auto* words = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(0u, words[i]) << "zero-filled";
    BITMAP b{};
    ASSERT_EQ(static_cast<int>(sizeof(b)), GetObjectW(section, sizeof(b), &b));
    EXPECT_EQ(bits, b.bmBits);
    EXPECT_EQ(32, b.bmBitsPixel);

    const HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, section);
    words[0] = dib_value(RGB(255, 0, 0));  // the first row in memory, first pixel
    const int first_row = top_down ? 0 : 1;
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 0, first_row));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 0, 1 - first_row));
    SetPixel(dc, 2, 1 - first_row, RGB(0, 0, 255));
    EXPECT_EQ(dib_value(RGB(0, 0, 255)), words[3 + 2]) << "drawing lands in the program's bits";
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(section));
  }

  BITMAPINFO info = header(3, 2, 24);
  void* bits = nullptr;
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  info = header(3, 2);
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, reinterpret_cast<HANDLE>(4), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  info = header(1 << 16, 1 << 16);
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)) << "bounded";
}

TEST_F(dib_sections_test, StretchBltTakesTheNearestSourcePixel) {
  canvas src(4, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, y, source_color(x, y));
  }
  canvas dst(30, 20);
  // A key cap: the bitmap's first column stretched over the cap's rectangle.
  const RECT cap{5, 2, 25, 11};
  ASSERT_TRUE(StretchBlt(dst.dc, cap.left, cap.top, 20, 9, src.dc, 0, 0, 1, 3, SRCCOPY));
  EXPECT_EQ(cap, dst.ink(dst.white));
  for (int y = cap.top; y < cap.bottom; ++y) {
    for (int x = cap.left; x < cap.right; ++x) {
      ASSERT_EQ(source_color(0, (y - cap.top) / 3), dst.pixel(x, y)) << x << "," << y;
    }
  }

  // Twice the size: each source pixel becomes a 2 × 2 block; half the size: every other pixel.
  dst.clear();
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 6, src.dc, 0, 0, 4, 3, SRCCOPY));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(source_color(x / 2, y / 2), dst.pixel(x, y)) << x << "," << y;
  }
  dst.clear();
  ASSERT_TRUE(StretchBlt(dst.dc, 10, 10, 2, 1, src.dc, 0, 1, 4, 2, SRCCOPY));
  // Each destination pixel samples the source at its centre: columns 1 and 3, row 2.
  EXPECT_EQ(source_color(1, 2), dst.pixel(10, 10));
  EXPECT_EQ(source_color(3, 2), dst.pixel(11, 10));
  EXPECT_EQ(2, dst.changed(dst.white));

  EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 8, 6, src.dc, 0, 0, 4, 3, SRCAND));
  EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, -8, 6, src.dc, 0, 0, 4, 3, SRCCOPY));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(dib_sections_test, ImagesDrawWithTheirOriginWhereWindowsPutsIt) {
  // A bottom-up 3 × 2 image: the first row in memory is the bottom row.
  const BITMAPINFO bottom_up = header(3, 2);
  std::vector<std::uint32_t> bits(6);
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 3; ++x) bits[static_cast<std::size_t>(row) * 3 + x] = dib_value(source_color(x, row));
  }
  canvas c(12, 8);
  EXPECT_EQ(2, SetDIBitsToDevice(c.dc, 1, 1, 3, 2, 0, 0, 0, 2, bits.data(), &bottom_up, DIB_RGB_COLORS));
  EXPECT_EQ(source_color(0, 1), c.pixel(1, 1)) << "the top row is the last in memory";
  EXPECT_EQ(source_color(2, 0), c.pixel(3, 2));
  EXPECT_EQ((RECT{1, 1, 4, 3}), c.ink(c.white));

  // Only the scan lines given are drawn: line 1 (the top row) alone, its data first in the buffer.
  c.clear();
  EXPECT_EQ(1, SetDIBitsToDevice(c.dc, 0, 0, 3, 2, 0, 0, 1, 1, bits.data() + 3, &bottom_up, DIB_RGB_COLORS));
  EXPECT_EQ(source_color(1, 1), c.pixel(1, 0));
  EXPECT_EQ((RECT{0, 0, 3, 1}), c.ink(c.white));

  // StretchDIBits: the source block's origin is the bottom-left for a bottom-up image.
  c.clear();
  EXPECT_EQ(4, StretchDIBits(c.dc, 0, 0, 4, 4, 1, 0, 2, 2, bits.data(), &bottom_up, DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(source_color(1, 1), c.pixel(0, 0));
  EXPECT_EQ(source_color(2, 1), c.pixel(3, 1));
  EXPECT_EQ(source_color(1, 0), c.pixel(1, 2));
  EXPECT_EQ(source_color(2, 0), c.pixel(3, 3));
  const BITMAPINFO top_down = header(3, -2);
  c.clear();
  EXPECT_EQ(2, StretchDIBits(c.dc, 0, 0, 1, 2, 0, 0, 1, 2, bits.data(), &top_down, DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(source_color(0, 0), c.pixel(0, 0)) << "top-down: the first row in memory is the top";

  BITMAPINFO bad = header(3, 2, 8);
  EXPECT_EQ(0, StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 3, 2, bits.data(), &bad, DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(0, SetDIBitsToDevice(c.dc, 0, 0, 3, 2, 0, 0, 0, 2, nullptr, &bottom_up, DIB_RGB_COLORS));
  EXPECT_EQ(0, SetDIBitsToDevice(c.dc, 0, 0, 3, 2, 0, 0, 2, 1, bits.data(), &bottom_up, DIB_RGB_COLORS))
      << "no such scan line";
}

}  // namespace
