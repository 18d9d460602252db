/*
 * Copies pixels between a small screen, memory bitmaps and window contexts, and checks colours,
 * clipping, depth conversion and the lifetime of handles. The screen's pixels come from one
 * formula, `picture`, so a test computes the colour it expects from a coordinate. Several cases
 * take a `screenshot` first and draw on that copy, which leaves the screen as the reference.
 * Cleanup keeps one order throughout: put the old object back, delete the one that was selected,
 * then drop the context.
 */
#include "platform/gui/gdi/gdi.h"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

// Wider than the 8-pixel pattern used below, so its horizontal repeat is tested, and small enough
// that the red, green and blue of `picture` stay within a byte: at most 224, 200 and 132.
constexpr int k_width = 12;
constexpr int k_height = 5;

// A small display of the given depth whose pixels are all different.
class GdiTest : public plx::testing::small_display_test {
 protected:
  GdiTest() : small_display_test(k_width, k_height) {}
  // Red alone tells the pixels apart, since 20 * x + y repeats no value while y is below 20. The
  // fourth byte is no part of the colour: a copy has to carry it along, but GetPixel drops it,
  // hence the masks with 0x00FFFFFF in the tests.
  COLORREF picture(int x, int y) const override {
    return RGB(static_cast<BYTE>(20 * x + y), static_cast<BYTE>(200 - 9 * y), static_cast<BYTE>(x * y * 3)) |
           0x7F000000u;
  }
};

// The rows of a bitmap as a top-down 32-bit image.
std::vector<std::uint32_t> read_bits(HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  // The negative height asks for the top row first, so pixel (x, y) ends up at index y * width +
  // x.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> bits(static_cast<std::size_t>(width) * height);
  EXPECT_EQ(height, GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS));
  return bits;
}

// A bitmap of the screen's depth holding a copy of the screen, selected in a memory context.
struct screenshot {
  // Members are initialised in the order declared, and each one needs those before it. The bitmap
  // is made from the screen and not from `memory`, because a fresh memory context would give a
  // monochrome one.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, k_width, k_height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  screenshot() { EXPECT_TRUE(BitBlt(memory, 0, 0, k_width, k_height, screen, 0, 0, SRCCOPY)); }
  ~screenshot() {
    // A bitmap cannot be deleted while it is selected, so the previous one goes back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }
};

TEST_F(GdiTest, TheScreenIsCopiedWithItsFourthByteAndRegionsAreClipped) {
  screenshot shot;
  EXPECT_EQ(32, GetDeviceCaps(shot.screen, BITSPIXEL));
  EXPECT_EQ(k_width, GetDeviceCaps(shot.memory, HORZRES));
  BITMAP info{};
  ASSERT_EQ(static_cast<int>(sizeof(info)), GetObjectW(shot.bitmap, sizeof(info), &info));
  EXPECT_EQ(32, info.bmBitsPixel);
  EXPECT_EQ(k_width * 4, info.bmWidthBytes);

  const std::vector<std::uint32_t> bits = read_bits(shot.memory, shot.bitmap, k_width, k_height);
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      const COLORREF c = picture(x, y);
      // A COLORREF holds red in its lowest byte, a 32-bit image blue, so the two swap. Pixel (1,
      // 1) has red 21, green 191 and blue 3 and is read as 0x7F15BF03.
      const std::uint32_t expected = GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16 | 0x7F000000u;
      ASSERT_EQ(expected, bits[static_cast<std::size_t>(y) * k_width + x]) << x << "," << y;
      ASSERT_EQ(c & 0x00FFFFFF, GetPixel(shot.memory, x, y));
    }
  }

  // A block partly outside both surfaces copies only what lies inside them.
  ASSERT_TRUE(PatBlt(shot.memory, 0, 0, k_width, k_height, BLACKNESS));
  // Source and destination differ by 8 columns and 1 row. Row -1 and the columns from 12 on fall
  // away, so (9, 0) receives screen pixel (1, 1) and (11, 1) receives (3, 2), while row 2 and
  // column 8 stay black.
  ASSERT_TRUE(BitBlt(shot.memory, 9, -1, 10, 3, shot.screen, 1, 0, SRCCOPY));
  EXPECT_EQ(picture(1, 1) & 0x00FFFFFF, GetPixel(shot.memory, 9, 0));
  EXPECT_EQ(picture(3, 2) & 0x00FFFFFF, GetPixel(shot.memory, 11, 1));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(shot.memory, 9, 2));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(shot.memory, 8, 0));
  EXPECT_EQ(CLR_INVALID, GetPixel(shot.memory, k_width, 0));

  // Operations without a source ignore its position: only the destination clips them.
  ASSERT_TRUE(BitBlt(shot.memory, -3, 0, 100, k_height, nullptr, 50, 50, WHITENESS));
  ASSERT_TRUE(BitBlt(shot.memory, 0, 0, 1, 1, nullptr, 0, 0, DSTINVERT));
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      ASSERT_EQ(x == 0 && y == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255), GetPixel(shot.memory, x, y)) << x << "," << y;
    }
  }
}

TEST_F(GdiTest, AFreshMemoryContextMakesMonochromeBitmaps) {
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(memory, 4, 4);
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(mono, sizeof(info), &info));
  EXPECT_EQ(1, info.bmBitsPixel);
  // Four pixels at one bit each fit in a byte, but bitmap rows are padded to 2 bytes.
  EXPECT_EQ(2, info.bmWidthBytes);
  HDC screen = GetDC(nullptr);
  // A width of zero is no failure: the result is a 1 x 1 monochrome bitmap, even though the screen
  // has 32 bits.
  HBITMAP empty = CreateCompatibleBitmap(screen, 0, 3);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(GetObjectW(empty, sizeof(info), &info));
  EXPECT_EQ(1, info.bmWidth);
  EXPECT_EQ(1, info.bmBitsPixel);
  EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), GetObjectType(memory));
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_TRUE(DeleteObject(empty));
  EXPECT_TRUE(DeleteDC(memory));
}

TEST_F(GdiTest, SelectedBitmapsAndContextsKeepWindowsRules) {
  HDC screen = GetDC(nullptr);
  HDC a = CreateCompatibleDC(screen);
  HDC b = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
  HGDIOBJ stock = SelectObject(a, bitmap);
  ASSERT_NE(nullptr, stock);
  EXPECT_EQ(nullptr, SelectObject(b, bitmap)) << "a bitmap is selected in one context at a time";
  EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap cannot be deleted";
  // SelectObject returns what it replaces, so this proves that the refused selection and deletion
  // above left the bitmap in `a`. Only now is it free for `b`.
  EXPECT_EQ(bitmap, SelectObject(a, stock));
  EXPECT_NE(nullptr, SelectObject(b, bitmap));
  EXPECT_TRUE(DeleteDC(b)) << "deleting the context releases its bitmap";
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteDC(screen)) << "a context of GetDC is released, not deleted";
  // A release that names the wrong window is refused and must leave the context valid, or the
  // correct release on the next line could not return 1.
  EXPECT_EQ(0, ReleaseDC(reinterpret_cast<HWND>(0x10020), screen));
  EXPECT_EQ(1, ReleaseDC(nullptr, screen));
  EXPECT_EQ(0, ReleaseDC(nullptr, screen));
  EXPECT_TRUE(DeleteDC(a));
}

TEST_F(GdiTest, MonochromeMeetsColourThroughTextAndBackgroundColours) {
  screenshot shot;
  HDC mono_dc = CreateCompatibleDC(shot.screen);
  HBITMAP mono = CreateBitmap(k_width, k_height, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono_dc, mono);
  // To monochrome: the source's background colour becomes 1, everything else 0.
  SetBkColor(shot.memory, picture(2, 3));
  // No two screen pixels share a colour, so exactly one pixel, (2, 3), matches the background and
  // becomes 1. The copy back below relies on that single bit.
  ASSERT_TRUE(BitBlt(mono_dc, 0, 0, k_width, k_height, shot.memory, 0, 0, SRCCOPY));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(mono_dc, 2, 3));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(mono_dc, 3, 2));
  // From monochrome: 0 becomes the destination's text colour, 1 its background colour.
  SetTextColor(shot.memory, RGB(10, 20, 30));
  SetBkColor(shot.memory, RGB(200, 100, 50));
  ASSERT_TRUE(BitBlt(shot.memory, 0, 0, k_width, k_height, mono_dc, 0, 0, SRCCOPY));
  EXPECT_EQ(RGB(200, 100, 50), GetPixel(shot.memory, 2, 3));
  EXPECT_EQ(RGB(10, 20, 30), GetPixel(shot.memory, 0, 0));
  SelectObject(mono_dc, old);
  DeleteObject(mono);
  DeleteDC(mono_dc);
}

TEST_F(GdiTest, DeviceIndependentRowsArePaddedAndOrderedByTheHeightsSign) {
  screenshot shot;
  // Rounds the row up to a multiple of 4 bytes: 11 pixels would take 33 bytes and be padded to 36.
  constexpr int stride = (k_width * 3 + 3) / 4 * 4;  // 36: already a multiple of 4 at 12 pixels
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), k_width, k_height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> bottom_up(stride * k_height);
  ASSERT_EQ(2, GetDIBits(shot.memory, shot.bitmap, 1, 2, bottom_up.data(), &info, DIB_RGB_COLORS));
  EXPECT_EQ(static_cast<DWORD>(stride * k_height), info.bmiHeader.biSizeImage);
  // Scan line 0 of a bottom-up image is the bottom row: lines 1 and 2 are rows 3 and 2.
  const COLORREF row3 = picture(4, 3);
  // Pixel 4 starts at byte 12, and its bytes run blue, green, red.
  EXPECT_EQ(GetBValue(row3), bottom_up[4 * 3]);
  EXPECT_EQ(GetGValue(row3), bottom_up[4 * 3 + 1]);
  EXPECT_EQ(GetRValue(row3), bottom_up[4 * 3 + 2]);
  EXPECT_EQ(GetRValue(picture(0, 2)), bottom_up[stride + 2]);

  // Written back as a top-down image, the rows land where the header says.
  info.bmiHeader.biHeight = -k_height;
  std::vector<BYTE> top_down(stride * k_height, 0);
  top_down[0] = 1;  // blue of (0, 0)
  top_down[stride * 4 + 5] = 99;  // red of (1, 4)
  ASSERT_EQ(k_height, SetDIBits(shot.memory, shot.bitmap, 0, k_height, top_down.data(), &info, DIB_RGB_COLORS));
  EXPECT_EQ(RGB(0, 0, 1), GetPixel(shot.memory, 0, 0));
  EXPECT_EQ(RGB(99, 0, 0), GetPixel(shot.memory, 1, 4));

  info.bmiHeader.biBitCount = 8;
  EXPECT_EQ(0, GetDIBits(shot.memory, shot.bitmap, 0, 1, top_down.data(), &info, DIB_RGB_COLORS));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

class GdiSixteenBitTest : public GdiTest {
 protected:
  int depth() const override { return 16; }
};

TEST_F(GdiSixteenBitTest, PixelsKeepFiveSixFiveBitsAndPatternsTileFromTheOrigin) {
  screenshot shot;
  EXPECT_EQ(16, GetDeviceCaps(shot.screen, BITSPIXEL));
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(shot.bitmap, sizeof(info), &info));
  EXPECT_EQ(16, info.bmBitsPixel);
  // SetPixel returns the colour actually stored. Green 0x83 is 131, keeps its top six bits as 32
  // and widens back to 130; blue 7 loses all its bits and becomes 0.
  EXPECT_EQ(RGB(255, 130, 0), SetPixel(shot.memory, 0, 0, RGB(0xFF, 0x83, 0x07)));

  // A checker pattern ANDed over the picture keeps the pixels of its 1 bits and blackens the rest.
  const std::array<WORD, 8> rows{0xAA, 0x00, 0x55, 0x00, 0xAA, 0x00, 0x55, 0x00};
  // Rows of a monochrome bitmap are 2 bytes apart, so each 8-pixel row takes one WORD with its
  // pixels in the low byte.
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows.data());
  HBRUSH brush = CreatePatternBrush(pattern);
  ASSERT_TRUE(DeleteObject(pattern)) << "the brush keeps its own copy";
  ASSERT_TRUE(BitBlt(shot.memory, 0, 0, k_width, k_height, shot.screen, 0, 0, SRCCOPY));
  HGDIOBJ old = SelectObject(shot.memory, brush);
  ASSERT_TRUE(PatBlt(shot.memory, 0, 0, k_width, k_height, PATAND_DEST));
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      // The highest bit is the leftmost pixel. Row 0, 0xAA, keeps the even columns, row 2, 0x55,
      // the odd ones, and rows 1 and 3 keep nothing. Column 9 repeats column 1.
      const bool kept = (rows[y % 8] >> (7 - x % 8)) & 1;
      // Read from the screen and not from `picture`, whose colours have more bits than a 16-bit
      // display keeps.
      const COLORREF screen = GetPixel(shot.screen, x, y);
      ASSERT_EQ(kept ? screen : RGB(0, 0, 0), GetPixel(shot.memory, x, y)) << x << "," << y;
    }
  }
  EXPECT_FALSE(PatBlt(shot.memory, 0, 0, 1, 1, SRCCOPY)) << "PatBlt has no source";
  SelectObject(shot.memory, old);
  EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(GdiTest, AWindowsContextDrawsIntoItsClientAreaWhichLastsUntilTheWindowGoes) {
  Json::Value desktop;
  Json::Value w;
  // Both rectangles are in screen coordinates; the client area from (3, 2) to (9, 4) is 6 x 2
  // pixels.
  for (int n : {2, 1, 10, 4}) w["rect"].append(n);
  for (int n : {3, 2, 9, 4}) w["client"].append(n);
  desktop["windows"].append(w);
  plx::platform::set_desktop(desktop);
  HWND window = nullptr;
  // Stores the first window and returns FALSE to stop there. EnumWindows then returns FALSE as
  // well, so the handle is checked and not the result.
  EnumWindows([](HWND h, LPARAM p) -> BOOL { return *reinterpret_cast<HWND*>(p) = h, FALSE; },
              reinterpret_cast<LPARAM>(&window));
  ASSERT_NE(nullptr, window);

  HDC dc = GetDC(window);
  ASSERT_NE(nullptr, dc);
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 5, 1));
  EXPECT_EQ(CLR_INVALID, GetPixel(dc, 6, 0)) << "the client area is 6 x 2";
  HDC screen = GetDC(nullptr);
  ASSERT_TRUE(BitBlt(dc, 0, 0, 6, 2, screen, 4, 1, SRCCOPY));
  ASSERT_EQ(1, ReleaseDC(window, dc));

  // A second context on the same window must show what was drawn through the first: the pixels
  // belong to the window, not to the context. Screen column 4 + 5 and row 1 + 1 give `picture(9,
  // 2)`.
  dc = GetDC(window);
  EXPECT_EQ(picture(9, 2) & 0x00FFFFFF, GetPixel(dc, 5, 1));
  EXPECT_EQ(picture(4, 1) & 0x00FFFFFF, GetPixel(screen, 4, 1)) << "the screen is unchanged";
  // Single pixels of the window's context read back, and only inside its client area.
  EXPECT_EQ(RGB(0xBA, 0xBA, 0xBA), SetPixel(dc, 0, 1, RGB(0xBA, 0xBA, 0xBA)));
  EXPECT_EQ(RGB(0xBA, 0xBA, 0xBA), GetPixel(dc, 0, 1));
  EXPECT_EQ(CLR_INVALID, SetPixel(dc, 6, 0, RGB(1, 2, 3)));
  EXPECT_EQ(0, ReleaseDC(nullptr, dc)) << "released for its own window only";
  EXPECT_EQ(1, ReleaseDC(window, dc));
  ReleaseDC(nullptr, screen);

  EXPECT_EQ(nullptr, GetDC(reinterpret_cast<HWND>(0x7777)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());

  // A description whose client rectangle is inverted gives a context without area.
  desktop["windows"][0]["client"] = Json::Value();
  // Left 9 lies beyond right 3, and top 4 beyond bottom 2. GetDC still succeeds, but even (0, 0)
  // is outside.
  for (int n : {9, 4, 3, 2}) desktop["windows"][0]["client"].append(n);
  plx::platform::set_desktop(desktop);
  EnumWindows([](HWND h, LPARAM p) -> BOOL { return *reinterpret_cast<HWND*>(p) = h, FALSE; },
              reinterpret_cast<LPARAM>(&window));
  dc = GetDC(window);
  ASSERT_NE(nullptr, dc);
  EXPECT_EQ(CLR_INVALID, GetPixel(dc, 0, 0));
  EXPECT_EQ(1, ReleaseDC(window, dc));
}

}  // namespace
