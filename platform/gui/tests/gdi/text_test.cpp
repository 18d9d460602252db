// Fonts and text: measures against Pango's own, DrawTextW's rectangles and placement, and the pixels TextOutW
// draws, in a 32-bit memory bitmap.
#include <pango/pangocairo.h>

#include <gtest/gtest.h>

#include <limits>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"

#include "platform/gui/gdi/gdi.h"
#include "platform/gui/gdi/gdi_shapes.h"
#include "platform/gui/gdi/text/gdi_text.h"
#include "platform/gui/tests/gdi/canvas_fixtures.h"
#include "tests/support/program_output.h"

namespace {

using plx::testing::canvas;
using plx::testing::canvas_test;

class text_test : public canvas_test {};

HFONT font(int height, const wchar_t* face, int weight = FW_NORMAL, BYTE pitch = DEFAULT_PITCH) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, pitch, face);
}

SIZE extent(HDC dc, const wchar_t* text) {
  SIZE s{-1, -1};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &s));
  return s;
}

// Pango's width of `text` in `family` at an em size of `pixels`, with the options the machine measures with.
int pango_width(const char* family, int pixels, const char* text) {
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* d = pango_font_description_from_string(family);
  pango_font_description_set_absolute_size(d, pixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, d);
  pango_layout_set_text(layout, text, -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  pango_font_description_free(d);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
  return width;
}

TEST_F(text_test, FontsMeasureAsPangoMeasuresDejaVu) {
  canvas c(200, 60);
  const HFONT tahoma = font(-13, L"Tahoma");
  const HGDIOBJ before = SelectObject(c.dc, tahoma);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(GetStockObject(SYSTEM_FONT), before) << "a new context holds the system font";
  const SIZE m = extent(c.dc, L"M");
  EXPECT_EQ(pango_width("DejaVu Sans", 13, "M"), m.cx);
  EXPECT_GT(m.cx, 5);
  EXPECT_EQ(pango_width("DejaVu Sans", 13, "Hello, world"), extent(c.dc, L"Hello, world").cx);

  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(13, tm.tmHeight - tm.tmInternalLeading) << "a negative height is the character height";
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmHeight, m.cy);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH) << "Windows' bit for a variable pitch";

  // A positive height is the cell height.
  SelectObject(c.dc, font(20, L"Arial"));
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_NEAR(20, tm.tmHeight, 1);
  EXPECT_GT(tm.tmInternalLeading, 0);

  // Monospace faces are drawn in DejaVu Sans Mono, by name or by pitch; others are proportional.
  struct face_case {
    const wchar_t* face;
    BYTE pitch;
    bool monospace;
  };
  for (const face_case& f : {face_case{L"Courier New", DEFAULT_PITCH, true}, {L"Consolas", DEFAULT_PITCH, true},
                             {L"Whatever", FIXED_PITCH, true}, {L"Segoe UI", DEFAULT_PITCH, false},
                             {L"", DEFAULT_PITCH, false}}) {
    const HGDIOBJ previous = SelectObject(c.dc, font(-13, f.face, FW_NORMAL, f.pitch));
    EXPECT_EQ(f.monospace, extent(c.dc, L"iiii").cx == extent(c.dc, L"MMMM").cx) << f.face;
    if (f.monospace) {
      EXPECT_EQ(pango_width("DejaVu Sans Mono", 13, "iiii"), extent(c.dc, L"iiii").cx);
    }
    DeleteObject(SelectObject(c.dc, previous));
  }

  // Bold is wider; the font's description reads back.
  const HFONT bold = font(-13, L"Tahoma", FW_BOLD);
  SelectObject(c.dc, bold);
  EXPECT_GT(extent(c.dc, L"MMMM").cx, 4 * m.cx);
  LOGFONTW back{};
  ASSERT_EQ(static_cast<int>(sizeof(back)), GetObjectW(bold, sizeof(back), &back));
  EXPECT_EQ(FW_BOLD, back.lfWeight);
  EXPECT_STREQ(L"Tahoma", back.lfFaceName);
  EXPECT_EQ(OBJ_FONT, GetObjectType(bold));

  // Italic, underline and strike-out change the pixels drawn: underline below the baseline, strike-out across
  // the letters' middle.
  c.clear();
  SelectObject(c.dc, font(-16, L"Tahoma"));
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 4, 4, L"ab", 2);
  const RECT plain_ink = c.ink(c.white);
  const int plain_pixels = c.changed(c.white);
  struct style_case {
    BOOL italic, underline, strike;
  };
  for (const style_case& k : {style_case{TRUE, FALSE, FALSE}, {FALSE, TRUE, FALSE}, {FALSE, FALSE, TRUE}}) {
    c.clear();
    const HGDIOBJ previous = SelectObject(c.dc, CreateFontW(-16, 0, 0, 0, FW_NORMAL, k.italic, k.underline, k.strike,
                                                            DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    TextOutW(c.dc, 4, 4, L"ab", 2);
    const RECT ink = c.ink(c.white);
    if (k.underline) {
      EXPECT_GT(ink.bottom, plain_ink.bottom);
    }
    if (k.strike) {
      EXPECT_GT(c.changed(c.white), plain_pixels);
    }
    if (k.italic) {
      EXPECT_FALSE(ink == plain_ink && c.changed(c.white) == plain_pixels);
    }
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    EXPECT_EQ(k.italic != 0, tm.tmItalic != 0);
    EXPECT_EQ(k.underline != 0, tm.tmUnderlined != 0);
    DeleteObject(SelectObject(c.dc, previous));
  }

  // A program's height cannot ask for glyphs of any size; a missing description is refused.
  SelectObject(c.dc, font(std::numeric_limits<int>::min(), L"Tahoma"));
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_LT(tm.tmHeight, 2600);
  EXPECT_TRUE(TextOutW(c.dc, 0, 0, L"M", 1));
  SelectObject(c.dc, font(0, L"Tahoma"));
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(12, tm.tmHeight - tm.tmInternalLeading) << "height 0: the default character height";
  EXPECT_EQ(nullptr, CreateFontIndirectW(nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(text_test, DrawTextCalculatesRectanglesAndPlacesText) {
  canvas c(200, 80);
  SelectObject(c.dc, font(-13, L"Tahoma"));
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  const SIZE hello = extent(c.dc, L"Hello world");

  RECT r{10, 20, 10, 20};
  EXPECT_EQ(tm.tmHeight, DrawTextW(c.dc, L"Hello world", -1, &r, DT_CALCRECT | DT_SINGLELINE));
  EXPECT_EQ((RECT{10, 20, 10 + hello.cx, 20 + tm.tmHeight}), r);
  EXPECT_EQ(0, c.changed(c.white)) << "DT_CALCRECT draws nothing";

  // Word breaks give several lines of tmHeight each, no wider than the rectangle.
  r = RECT{0, 0, 60, 0};
  const int height = DrawTextW(c.dc, L"one two three four five", -1, &r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(height, 3 * tm.tmHeight);
  EXPECT_EQ(0, height % tm.tmHeight);
  EXPECT_EQ(height, r.bottom);
  EXPECT_LE(r.right, 60);
  EXPECT_GT(r.right, 0);

  // Line feeds break lines unless DT_SINGLELINE; prefixes vanish unless DT_NOPREFIX.
  r = RECT{0, 0, 0, 0};
  EXPECT_EQ(2 * tm.tmHeight, DrawTextW(c.dc, L"a\r\nb", -1, &r, DT_CALCRECT));
  EXPECT_EQ(tm.tmHeight, DrawTextW(c.dc, L"a\r\nb", -1, &r, DT_CALCRECT | DT_SINGLELINE));
  r = RECT{0, 0, 0, 0};
  DrawTextW(c.dc, L"&File", -1, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(extent(c.dc, L"File").cx, r.right);
  r = RECT{0, 0, 0, 0};
  DrawTextW(c.dc, L"&File", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(extent(c.dc, L"&File").cx, r.right);
  r = RECT{0, 0, 0, 0};
  DrawTextW(c.dc, L"A&&B", 4, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(extent(c.dc, L"A&B").cx, r.right);

  // Centred text is the top-left text moved by half the room left on each axis.
  SetBkMode(c.dc, TRANSPARENT);
  RECT at_left{0, 0, 200, 80};
  EXPECT_EQ(tm.tmHeight, DrawTextW(c.dc, L"Hello world", -1, &at_left, DT_LEFT | DT_TOP | DT_SINGLELINE));
  const RECT left_ink = c.ink(c.white);
  ASSERT_FALSE(plx::testing::empty_rect(left_ink));
  c.clear();
  RECT centred{0, 0, 200, 80};
  const int dy = (80 - tm.tmHeight) / 2;
  EXPECT_EQ(dy + tm.tmHeight, DrawTextW(c.dc, L"Hello world", -1, &centred, DT_CENTER | DT_VCENTER | DT_SINGLELINE));
  RECT expected = left_ink;
  OffsetRect(&expected, (200 - hello.cx) / 2, dy);
  EXPECT_EQ(expected, c.ink(c.white));
  c.clear();
  RECT bottom_right{0, 0, 200, 80};
  DrawTextW(c.dc, L"Hello world", -1, &bottom_right, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  expected = left_ink;
  OffsetRect(&expected, 200 - hello.cx, 80 - tm.tmHeight);
  EXPECT_EQ(expected, c.ink(c.white));

  // Text is clipped to its rectangle unless DT_NOCLIP.
  c.clear();
  RECT narrow{0, 0, 20, 80};
  DrawTextW(c.dc, L"Hello world", -1, &narrow, DT_SINGLELINE);
  EXPECT_LE(c.ink(c.white).right, 20);
  EXPECT_GT(c.changed(c.white), 0);
  DrawTextW(c.dc, L"Hello world", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(c.ink(c.white).right, 20);

  EXPECT_EQ(0, DrawTextW(c.dc, L"x", -1, nullptr, 0));
  EXPECT_EQ(0, DrawTextW(reinterpret_cast<HDC>(0x1234), L"x", -1, &narrow, 0));
}

TEST_F(text_test, TextOutDrawsInTheTextColourInsideItsBox) {
  canvas c(160, 50);
  SelectObject(c.dc, font(-16, L"Tahoma"));
  const SIZE s = extent(c.dc, L"Hello");
  SetTextColor(c.dc, RGB(255, 0, 0));
  EXPECT_EQ(OPAQUE, SetBkMode(c.dc, TRANSPARENT));
  ASSERT_TRUE(TextOutW(c.dc, 5, 7, L"Hello", 5));
  const RECT box{5, 7, 5 + s.cx, 7 + s.cy};
  const RECT ink = c.ink(c.white);
  RECT inside{};
  EXPECT_TRUE(IntersectRect(&inside, &ink, &box));
  EXPECT_EQ(ink, inside) << "every drawn pixel lies in the text's box";
  EXPECT_GT(c.count(RGB(255, 0, 0)), 20) << "solid strokes are the text colour";
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const COLORREF p = c.pixel(x, y);
      // Antialiased edges blend red into white: green and blue stay equal.
      ASSERT_EQ(GetGValue(p), GetBValue(p)) << x << "," << y;
      ASSERT_EQ(255, GetRValue(p)) << x << "," << y;
    }
  }

  // OPAQUE fills the box with the background colour; the alignment moves the box's reference point.
  c.clear();
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 0, 255));
  EXPECT_EQ(TA_LEFT | TA_TOP, SetTextAlign(c.dc, TA_RIGHT | TA_BOTTOM));
  ASSERT_TRUE(TextOutW(c.dc, 100, 40, L"Hello", 5));
  EXPECT_EQ((RECT{100 - s.cx, 40 - s.cy, 100, 40}), c.ink(c.white));
  EXPECT_EQ(s.cx * s.cy, c.count_in(RECT{100 - s.cx, 40 - s.cy, 100, 40}, c.white)) << "no white left in the box";

  // TA_UPDATECP draws at the current position and moves it past the text.
  c.clear();
  SetBkMode(c.dc, TRANSPARENT);
  SetTextAlign(c.dc, TA_UPDATECP);
  MoveToEx(c.dc, 3, 3, nullptr);
  ASSERT_TRUE(TextOutW(c.dc, 90, 90, L"Hi", 2));
  POINT now{};
  MoveToEx(c.dc, 0, 0, &now);
  EXPECT_EQ(3 + extent(c.dc, L"Hi").cx, now.x);
  EXPECT_EQ(3, now.y);
  EXPECT_LT(c.ink(c.white).right, 3 + extent(c.dc, L"Hi").cx + 1);

  // Far coordinates draw nothing and break nothing; a NUL inside the text shows as a space.
  c.clear();
  SetTextAlign(c.dc, TA_LEFT | TA_TOP);
  EXPECT_TRUE(TextOutW(c.dc, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), L"Hi", 2));
  RECT far{std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(),
           std::numeric_limits<LONG>::min() + 40};
  EXPECT_GT(DrawTextW(c.dc, L"Hi", 2, &far, DT_LEFT | DT_SINGLELINE | DT_NOCLIP), 0);
  EXPECT_EQ(0, c.changed(c.white));
  SIZE with_nul{};
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc, L"a\0b", 3, &with_nul));
  EXPECT_EQ(extent(c.dc, L"a b").cx, with_nul.cx);

  EXPECT_FALSE(TextOutW(c.dc, 0, 0, nullptr, 3));
  EXPECT_EQ(0, SetBkMode(c.dc, 7));
  EXPECT_EQ(GDI_ERROR, SetTextAlign(nullptr, TA_LEFT));
}

// Threads drawing text at once each get the picture one thread alone draws.
TEST_F(text_test, ThreadsDrawTextAtOnceAsOneDoesAlone) {
  struct work {
    std::vector<COLORREF> picture;
    static std::vector<COLORREF> draw() {
      canvas c(60, 20);
      const HGDIOBJ before = SelectObject(c.dc, font(-13, L"Tahoma"));
      for (int i = 0; i < 10; ++i) TextOutW(c.dc, 2, 2, L"Hello", 5);
      std::vector<COLORREF> out;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) out.push_back(c.pixel(x, y));
      }
      DeleteObject(SelectObject(c.dc, before));
      return out;
    }
    static DWORD WINAPI run(LPVOID self) {
      static_cast<work*>(self)->picture = draw();
      return 0;
    }
  };
  const std::vector<COLORREF> alone = work::draw();
  work jobs[3];
  HANDLE threads[3];
  for (int i = 0; i < 3; ++i) {
    threads[i] = CreateThread(nullptr, 0, &work::run, &jobs[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, threads, TRUE, INFINITE));
  for (int i = 0; i < 3; ++i) {
    CloseHandle(threads[i]);
    EXPECT_EQ(alone, jobs[i].picture) << i;
  }
}

// A program that draws text and ends through ExitProcess leaves nothing for LeakSanitizer: its process-detach
// routines released Pango's, cairo's and fontconfig's caches (a report would end it with LeakSanitizer's code).
TEST_F(text_test, AProgramThatDrewTextEndsWithItsCachesReleased) {
  plx::testing::install_peer(machine().host_c("Test/text_drawer.exe"), "text_drawer");
  const plx::testing::program_output run = plx::testing::run_program(L"C:\\Test\\text_drawer.exe");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(0u, run.exit_code) << run.text;
  canvas c(4, 4);
  SelectObject(c.dc, font(-13, L"Arial"));
  EXPECT_EQ(std::to_string(extent(c.dc, L"M").cx), run.text.substr(0, run.text.find(' ')));
}

}  // namespace
