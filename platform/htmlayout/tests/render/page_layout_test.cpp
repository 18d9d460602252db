// Boxes, measures, hit tests and pictures of laid-out pages, through the engine's C interface.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/gui/inspection/window_pictures.h"
#include "platform/gui/windows/window_redraw.h"
#include "platform/htmlayout/parser/tree_builder.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/render/page_mirror.h"
#include "platform/htmlayout/styles/cascade.h"
#include "platform/htmlayout/tree/view.h"
#include "platform/htmlayout/tests/html_test_window.h"

namespace {

using namespace plx::testing;

// The rectangle starts at -1 on each side, so a call that writes nothing cannot pass for a box at
// the origin. EXPECT rather than ASSERT is used because the function returns a value; on failure
// the test goes on with whatever the rectangle holds.
RECT location(HELEMENT e, UINT areas = HL_VIEW_RELATIVE | HL_BORDER_BOX) {
  RECT r{-1, -1, -1, -1};
  EXPECT_EQ(HTMLayoutGetElementLocation(e, &r, areas), HL_OK);
  return r;
}

// One block with a different size for each layer, so that a mixed-up box shows in the numbers.
// From the left: body padding 4, margin 10, border 2, padding 5, content 100. The border box
// therefore runs from 14 to 128 across and from 14 to 68 down, and the margin ends at 78, where
// #after begins. Changing a size here moves the literals in the tests below.
class page_layout_test : public html_view_test {
 protected:
  std::string page() const override {
    return "<html><body style=\"margin: 0; padding: 4px\">"
           "<div #box style=\"margin: 10px; padding: 5px; border: 2px solid red; width: 100px; height: 40px; background-color: #00ff00\">"
           "<span #word>Hello</span> <span #pair>one two</span></div>"
           "<div #gone style=\"display: none; height: 30px\">x</div>"
           "<div #after style=\"height: 20px\"></div>"
           "</body></html>";
  }
  // Looks the id up afresh under the fixture's root at each call, so the tests hold no element
  // handles of their own beyond a local or two.
  HELEMENT find(const wchar_t* id) { return by_id(root_, id); }
};

TEST_F(page_layout_test, BoxesNestContentPaddingBorderMargin) {
  HELEMENT box = find(L"box");
  const RECT content = location(box, HL_VIEW_RELATIVE | HL_CONTENT_BOX);
  // 4 + 10 + 2 + 5 = 21, and the same sum holds vertically because no text or element stands above
  // the box.
  EXPECT_EQ(content.left, 21);
  EXPECT_EQ(content.top, 21);
  EXPECT_EQ(content.right - content.left, 100);
  EXPECT_EQ(content.bottom - content.top, 40);
  const RECT padding = location(box, HL_VIEW_RELATIVE | HL_PADDING_BOX);
  // The padding box is the content box grown by 5 on each side: 21 - 5 = 16 and 21 + 100 + 5 =
  // 126.
  EXPECT_EQ(padding.left, 16);
  EXPECT_EQ(padding.right, 126);
  const RECT border = location(box);
  EXPECT_EQ(border.left, 14);
  // The top at 14 plus both borders, both paddings and the content height gives 68.
  EXPECT_EQ(border.bottom, 14 + 2 + 5 + 40 + 5 + 2);
  const RECT margin = location(box, HL_VIEW_RELATIVE | HL_MARGIN_BOX);
  EXPECT_EQ(margin.left, 4);
  EXPECT_EQ(margin.top, 4);
  // The element that is not displayed takes no box and no space.
  RECT r{};
  EXPECT_EQ(HTMLayoutGetElementLocation(find(L"gone"), &r, HL_VIEW_RELATIVE | HL_BORDER_BOX), HL_NOT_IN_DOCUMENT);
  // #gone stands between the two in the document with a height of 30. If it took space, #after
  // would start at 108 instead of 78.
  EXPECT_EQ(location(find(L"after")).top, margin.bottom);
  // Relative references: to the element's own content box and to its parent's.
  const RECT self = location(box, HL_SELF_RELATIVE | HL_BORDER_BOX);
  // Self-relative coordinates have their origin at the content box's corner, so the border box
  // starts 5 of padding and 2 of border before it, at -7.
  EXPECT_EQ(self.left, -7);
  EXPECT_EQ(self.top, -7);
  const RECT word_in_box = location(find(L"word"), HL_CONTAINER_RELATIVE | HL_BORDER_BOX);
  const RECT word = location(find(L"word"));
  // The container's origin is its content box, not its border box: the word begins the first line,
  // so both sides come to 0 here.
  EXPECT_EQ(word_in_box.left, word.left - content.left);
  EXPECT_EQ(HTMLayoutGetElementLocation(box, &r, 0x05 | HL_BORDER_BOX), HL_BAD_PARAMETER);
}

// Text extents depend on the font, so widths and heights have loose lower bounds only. What is
// exact is the start at the box's content edge, 21, and the common top of two spans on one line.
TEST_F(page_layout_test, InlineElementsAnswerTheBoxAroundTheirFragments) {
  const RECT word = location(find(L"word"));
  const RECT pair = location(find(L"pair"));
  EXPECT_EQ(word.left, 21);
  EXPECT_GT(word.right - word.left, 10);
  EXPECT_GT(word.bottom - word.top, 5);
  EXPECT_GT(pair.left, word.right);
  EXPECT_EQ(pair.top, word.top);
}

TEST_F(page_layout_test, TheElementAtAPointIsTheDeepestHoldingIt) {
  HELEMENT found = nullptr;
  const RECT word = location(find(L"word"));
  ASSERT_EQ(HTMLayoutFindElement(window_, POINT{word.left + 2, word.top + 2}, &found), HL_OK);
  EXPECT_EQ(found, find(L"word"));
  // x = 16 is the first column of the left padding (the border covers 14 and 15, the content
  // starts at 21), and y = 40 is level with the content. The point belongs to the box but to
  // neither span in it.
  ASSERT_EQ(HTMLayoutFindElement(window_, POINT{16, 40}, &found), HL_OK);
  EXPECT_EQ(found, find(L"box"));
  const RECT after = location(find(L"after"));
  ASSERT_EQ(HTMLayoutFindElement(window_, POINT{100, after.top + 1}, &found), HL_OK);
  EXPECT_EQ(found, find(L"after"));
  // The root takes at least the client's width, and a block without a width fills it.
  RECT client{};
  GetClientRect(window_, &client);
  // #after has no width of its own, so it runs from 4 to the client's right edge less 4. The later
  // hit near that edge, far right of the 100 pixel box, shows that the space it fills also answers
  // to the pointer.
  EXPECT_EQ(after.right, client.right - 4) << "the body's padding";
  ASSERT_EQ(HTMLayoutFindElement(window_, POINT{client.right - 10, after.top + 1}, &found), HL_OK);
  EXPECT_EQ(found, find(L"after"));
}

// No update call stands between a change and the query after it: asking for a location must itself
// bring styles and layout up to date.
TEST_F(page_layout_test, ChangesReachTheBoxesAtTheNextQuery) {
  const RECT before = location(find(L"after"));
  HTMLayoutSetStyleAttribute(find(L"box"), "height", L"90px");
  // The box grows from 40 to 90, so what follows moves down by 50.
  EXPECT_EQ(location(find(L"after")).top, before.top + 50);
  HTMLayoutSetAttributeByName(find(L"box"), "hidden", L"");
  // With the box hidden and #gone not displayed, nothing precedes #after, and only the body's
  // padding of 4 is left above it.
  EXPECT_EQ(location(find(L"after")).top, 4);
}

TEST_F(page_layout_test, ThePictureShowsThePageAsLaidOut) {
  ShowWindow(window_, SW_SHOW);
  const RECT border = location(find(L"box"));
  const RECT word = location(find(L"word"));
  plx::platform::picture picture;
  ASSERT_EQ(plx::platform::window_picture(window_, picture), plx::platform::picture_status::ok);
  EXPECT_EQ(picture.at(border.left, border.top + 20), 0xFFFF0000u);      // the solid border
  EXPECT_EQ(picture.at(border.left + 1, border.bottom - 1), 0xFFFF0000u);
  // Four pixels in from the corner is past the 2 pixel border but still in the 5 pixel padding, so
  // this also shows that the background covers the padding.
  EXPECT_EQ(picture.at(border.left + 4, border.bottom - 4), 0xFF00FF00u);  // the background
  EXPECT_EQ(picture.at(border.right + 4, border.top + 4), 0xFFFFFFFFu);    // the view outside the page
  // The word's text is drawn in the default colour, black, within its box.
  int dark = 0;
  for (int y = word.top; y < word.bottom; ++y)
    for (int x = word.left; x < word.right; ++x)
      if ((picture.at(x, y) & 0xFFFFFF) < 0x404040) ++dark;
  EXPECT_GT(dark, 10);
  // WM_PRINTCLIENT paints the same page into the context it is given.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 640;
  // A negative height makes the bitmap top-down, so row 0 is the top of the page and a pixel is
  // found at y * 640 + x. At 32 bits a pixel the rows need no padding.
  info.bmiHeader.biHeight = -480;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
  // The bitmap must leave the context before it is deleted, as GDI does not delete a selected
  // bitmap. The deletion waits until the checks have read `bits`, whose memory belongs to the
  // bitmap.
  SelectObject(memory, old);
  const auto* printed = static_cast<const std::uint32_t*>(bits);
  // The mask drops the top byte, which carries no colour in a BI_RGB bitmap; the pictures above
  // are compared with their alpha instead.
  EXPECT_EQ(printed[(border.bottom - 4) * 640 + border.left + 4] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(printed[(border.top + 20) * 640 + border.left] & 0xFFFFFF, 0xFF0000u);
  DeleteObject(bitmap);
  DeleteDC(memory);
  // A change shows in the next picture.
  HTMLayoutSetStyleAttribute(find(L"box"), "background-color", L"#0000ff");
  HTMLayoutUpdateWindow(window_);
  ASSERT_EQ(plx::platform::window_picture(window_, picture), plx::platform::picture_status::ok);
  EXPECT_EQ(picture.at(border.left + 4, border.bottom - 4), 0xFF0000FFu);
}

// A word far wider than any surface cairo can make: its visible start is drawn, the rest cut, nothing breaks.
class long_word_test : public html_view_test {
 protected:
  // `nowrap` and a single run of 10000 letters leave no place to break, so the span stays one
  // fragment as wide as the whole text.
  std::string page() const override {
    return "<html><body style=\"margin: 0\"><div style=\"white-space: nowrap\"><span #word>" + std::string(10000, 'W') +
           "</span></div></body></html>";
  }
};

TEST_F(long_word_test, OnlyTheVisiblePartOfAHugeWordIsDrawn) {
  ShowWindow(window_, SW_SHOW);
  const RECT word = location(by_id(root_, L"word"));
  // Guards the test's premise: with a font narrow enough to keep the word within 32767 pixels, the
  // drawing check below would prove nothing about cutting.
  ASSERT_GT(word.right - word.left, 32767) << "wider than a cairo surface";
  plx::platform::picture picture;
  ASSERT_EQ(plx::platform::window_picture(window_, picture), plx::platform::picture_status::ok);
  int dark = 0;
  // Looks at the first 100 columns, which the start of the word must cover. A word dropped
  // altogether for its size would leave them white and the count at 0.
  for (int y = word.top; y < word.bottom; ++y)
    for (int x = 0; x < 100; ++x)
      if ((picture.at(x, y) & 0xFFFFFF) < 0x404040) ++dark;
  EXPECT_GT(dark, 10);
}

// Three kinds of content whose narrowest and widest widths come about differently: words that wrap
// at spaces, a fixed width (120 + 2 * 4 + 2 * 1 = 130 with padding and border), and floats of 50
// and 70 that can stand side by side or one below the other.
class page_measures_test : public html_view_test {
 protected:
  std::string page() const override {
    return "<html><body style=\"margin: 0\">"
           "<div #words><span #w1>aaaa</span> <span #w2>bbbbbbbb</span> <span #w3>cc</span></div>"
           "<div #fixed style=\"width: 120px; padding: 4px; border: 1px solid black\">x</div>"
           "<div #floats><div style=\"float: left; width: 50px; height: 10px\"></div>"
           "<div style=\"float: left; width: 70px; height: 10px\"></div></div>"
           "</body></html>";
  }
  HELEMENT find(const wchar_t* id) { return by_id(root_, id); }
  static int width(const RECT& r) { return r.right - r.left; }
  static int height(const RECT& r) { return r.bottom - r.top; }
};

TEST_F(page_measures_test, IntrinsicWidthsAndHeights) {
  const RECT fixed_before = location(find(L"fixed"));
  const int widest_word = width(location(find(L"w2")));
  // Measured from the first word's left to the last word's right, so the two spaces between the
  // words are included, as they are in the maximum width.
  const int one_line = location(find(L"w3")).right - location(find(L"w1")).left;
  INT min = -1, max = -1;
  ASSERT_EQ(HTMLayoutGetElementIntrinsicWidths(find(L"words"), &min, &max), HL_OK);
  // The text can break at its spaces but not within a word, so the narrowest width is that of the
  // longest word.
  EXPECT_EQ(min, widest_word);
  EXPECT_EQ(max, one_line);
  // A container of floats: its floats side by side at most, the widest at least.
  ASSERT_EQ(HTMLayoutGetElementIntrinsicWidths(find(L"floats"), &min, &max), HL_OK);
  // The floats stacked need the wider one's 70; side by side they need 50 + 70 = 120.
  EXPECT_EQ(min, 70);
  EXPECT_EQ(max, 120);
  ASSERT_EQ(HTMLayoutGetElementIntrinsicWidths(find(L"fixed"), &min, &max), HL_OK);
  // A fixed width leaves no room between minimum and maximum, and both count padding and border:
  // 130, not 120.
  EXPECT_EQ(min, 130);
  EXPECT_EQ(max, 130);
  // Heights: the words take three lines at their widest word's width, one at their whole width.
  INT narrow = 0, wide = 0;
  ASSERT_EQ(HTMLayoutGetElementIntrinsicHeight(find(L"words"), widest_word, &narrow), HL_OK);
  ASSERT_EQ(HTMLayoutGetElementIntrinsicHeight(find(L"words"), one_line, &wide), HL_OK);
  // The page is wide enough for all three words on one line, so the height asked for at that width
  // equals the height laid out. At the longest word's width no two words fit together, which gives
  // three lines.
  EXPECT_EQ(wide, height(location(find(L"words"))));
  EXPECT_EQ(narrow, 3 * wide);
  // The offered 500 does not stretch an element of fixed width, so its height stays that of the
  // page.
  ASSERT_EQ(HTMLayoutGetElementIntrinsicHeight(find(L"fixed"), 500, &narrow), HL_OK);
  EXPECT_EQ(narrow, height(fixed_before));
  // The document: its min-content width is the fixed box's; measuring leaves the layout as it was.
  EXPECT_EQ(HTMLayoutGetMinWidth(window_), 130u);
  // At 40 pixels the words wrap and the two floats no longer fit side by side, so the page needs
  // more height than at 600.
  EXPECT_GT(HTMLayoutGetMinHeight(window_, 40), HTMLayoutGetMinHeight(window_, 600));
  // The measurements above tried widths of 40, 500 and 600; the box must still be where the
  // window's own width put it.
  const RECT fixed_after = location(find(L"fixed"));
  EXPECT_EQ(fixed_after.top, fixed_before.top);
  EXPECT_EQ(fixed_after.right, fixed_before.right);
  RECT r{};
  // A missing output pointer is refused as a bad parameter while the element still has a box; once
  // the element is hidden, valid pointers get the not-in-document answer instead.
  EXPECT_EQ(HTMLayoutGetElementIntrinsicWidths(find(L"fixed"), nullptr, &max), HL_BAD_PARAMETER);
  HTMLayoutSetAttributeByName(find(L"fixed"), "hidden", L"");
  EXPECT_EQ(HTMLayoutGetElementIntrinsicWidths(find(L"fixed"), &min, &max), HL_NOT_IN_DOCUMENT);
  EXPECT_EQ(HTMLayoutGetElementLocation(find(L"fixed"), &r, HL_VIEW_RELATIVE), HL_NOT_IN_DOCUMENT);
}

TEST_F(page_measures_test, ScrollInfoGivesTheContentSizeAndNoScrolling) {
  // Starting from -1 shows that the zeros checked below were written by the call.
  POINT position{-1, -1};
  RECT view{};
  SIZE content{};
  ASSERT_EQ(HTMLayoutGetScrollInfo(root_, &position, &view, &content), HL_OK);
  EXPECT_EQ(position.x, 0);
  EXPECT_EQ(position.y, 0);
  // #floats holds nothing but floats and is the last block, so the 10 pixels below #fixed come
  // from floats that stand out of their parent.
  EXPECT_EQ(content.cy, location(find(L"fixed")).bottom + 10);  // the floats below
  EXPECT_EQ(content.cy, static_cast<LONG>(HTMLayoutGetMinHeight(window_, 640)));
  EXPECT_EQ(content.cx, width(view));
  // An element whose floats stand out of it counts them in its content.
  ASSERT_EQ(HTMLayoutGetScrollInfo(find(L"floats"), &position, &view, &content), HL_OK);
  EXPECT_EQ(content.cy, 10);
  EXPECT_GE(content.cx, 120);
}

TEST_F(page_measures_test, ANewSizeLaysThePageOutAtTheClientWidth) {
  HTMLayoutSetStyleAttribute(root_, "width", L"100%");
  HTMLayoutSetStyleAttribute(find(L"fixed"), "width", L"50%");
  // Half of the 640 pixel client is 320 for the content, to which padding and border add 10. The
  // root is given 100% first so that the percentage has the full client width to refer to.
  EXPECT_EQ(width(location(find(L"fixed"))), 320 + 10);
  // The two flags make the call ignore the position and the null window order, so the size alone
  // changes. The next query must see it without an update call: half of 400 is 200, plus 10.
  SetWindowPos(window_, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(width(location(find(L"fixed"))), 200 + 10);
}

class page_image_test : public html_view_test {
 protected:
  // A 4 × 3 red PNG.
  static std::string red_png() {
    // The image is made with the same picture code the tests read with, passed through a file and
    // returned as bytes, so no binary file has to lie beside the test. The process id in the name
    // keeps test processes running at once from overwriting each other's file.
    plx::platform::picture red;
    red.width = 4;
    red.height = 3;
    // 4 * 3 = 12 pixels, each opaque red.
    red.pixels.assign(12, 0xFFFF0000u);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("plx-red-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(plx::platform::write_png(red, file));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stream is still open here; on a POSIX system a file may be removed while it is being
    // read, and the bytes are already in memory.
    std::filesystem::remove(file);
    return bytes;
  }
  std::string page() const override {
    // The spaces inside the first `src` are deliberate: the resource is registered without them,
    // so the image loads only if the address is trimmed.
    return "<html><body style=\"margin: 0\"><img #dot src=\" res:red.png \"><img #bad src=\"res:bad.png\"></body></html>";
  }
  std::map<std::wstring, std::string> page_resources() const override {
    // The second resource is found but does not decode as a PNG, which tests a bad image rather
    // than an absent one.
    return {{L"res:red.png", red_png()}, {L"res:bad.png", "GIF89a not a png"}};
  }
};

TEST_F(page_image_test, PngImagesTakeTheirSizeAndAreDrawnOthersNeither) {
  const RECT dot = location(by_id(root_, L"dot"));
  EXPECT_EQ(dot.right - dot.left, 4);
  EXPECT_EQ(dot.bottom - dot.top, 3);
  // The undecodable image still has a location, with a width of 0, so the call succeeds and
  // nothing is drawn to the right of the red one.
  EXPECT_EQ(location(by_id(root_, L"bad")).right - location(by_id(root_, L"bad")).left, 0);
  ShowWindow(window_, SW_SHOW);
  plx::platform::picture picture;
  ASSERT_EQ(plx::platform::window_picture(window_, picture), plx::platform::picture_status::ok);
  EXPECT_EQ(picture.at(dot.left + 1, dot.top + 1), 0xFFFF0000u);
  EXPECT_EQ(picture.at(dot.right + 2, dot.top + 1), 0xFFFFFFFFu);
}

TEST(page_mirror, DipsInsideValuesBecomePixels) {
  struct row {
    const wchar_t* value;
    unsigned dpi;
    const wchar_t* pixels;
  };
  // The factor is dpi / 96: at 144, 4 becomes 6 and 1.5 becomes 2.25; at 120, 10 becomes 12.5; at
  // 96 the number stays and the unit alone changes. The last rows must come back untouched: digits
  // inside a name or url, a longer unit such as `dipx`, and a `dip` with no number.
  for (const row& r : {row{L"4dip 8dip", 144, L"6px 12px"}, row{L"1.5dip", 144, L"2.25px"},
                       row{L"-2dip solid", 96, L"-2px solid"}, row{L"10dip", 120, L"12.5px"},
                       row{L"url(a4dip.png)", 144, L"url(a4dip.png)"}, row{L"3dipx dip", 144, L"3dipx dip"}})
    EXPECT_EQ(plx::htmlayout::render::dips_to_pixels(r.value, r.dpi), r.pixels) << plx::platform::to_utf8(r.value);
}

// A view without a window, as a benchmark or fuzz target builds one: laid out at a given size and painted
// into a surface of its own.
TEST(page_without_window, LaysOutAtTheGivenSizeAndPaints) {
  // Declared before the view so that it is destroyed after it: the view lives its whole life
  // within the machine.
  plx::testing::temp_machine machine;
  using namespace plx::htmlayout;
  view v(nullptr, GetCurrentThreadId());
  const std::string page =
      "<html><body style=\"margin: 0\"><div #half style=\"width: 50%; height: 10px; "
      "background-color: #0000ff\"></div></body></html>";
  element* root = parse_document(page);
  v.set_document(root, L"res:bytes");
  // Stands in for the client size a window would supply; percentages and the root's width are
  // resolved against it.
  render::set_layout_size(v, 200, 50);
  HTMLayoutSetStyleAttribute(reinterpret_cast<HELEMENT>(root), "width", L"100%");
  // The page has no head, so the root's first child is the body and the body's first child is
  // #half.
  element* half = root->nth_child(0)->nth_child(0);
  ASSERT_NE(half, nullptr);
  const auto box = render::element_box(v, *half, HL_BORDER_BOX);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->right - box->left, 100);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 50);
  render::paint_into(v, surface);
  // RGB24 keeps a pixel in 32 bits with the top byte unused, hence the mask. Only the first row is
  // read, so the stride plays no part: x = 5 lies in the blue half, x = 150 beyond its edge at
  // 100.
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
  EXPECT_EQ(row[5] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(row[150] & 0xFFFFFF, 0xFFFFFFu);
  cairo_surface_destroy(surface);
  render::set_layout_size(v, 100, 50);
  // A second size on the same view must discard the first layout: half of 100 is 50.
  EXPECT_EQ(render::element_box(v, *half, HL_BORDER_BOX)->right, 50);
}

// The border box of the element `id` on `page` laid out without a window, 200 pixels wide; all -1 for none.
RECT box_without_window(const std::string& page, const wchar_t* id) {
  using namespace plx::htmlayout;
  // Each call parses and lays out a view of its own, so calls share no state; the box is returned
  // by value because the view ends with the call. The caller must already have a temp_machine
  // alive.
  view v(nullptr, GetCurrentThreadId());
  element* root = parse_document(page);
  v.set_document(root, L"res:bytes");
  render::set_layout_size(v, 200, 100);
  HELEMENT found = by_id(reinterpret_cast<HELEMENT>(root), id);
  const auto box = found ? render::element_box(v, *element::from_handle(found), HL_BORDER_BOX) : std::nullopt;
  return box ? *box : RECT{-1, -1, -1, -1};
}
// A missing element gives -1, which no expected top in the tests below equals.
int top_without_window(const std::string& page, const wchar_t* id) { return box_without_window(page, id).top; }

// Ordinary CSS would collapse a first child's margin with its parent's, giving 10 in the last row;
// here it is 4 + 10 = 14. The rows vary border, padding, white space before the element and a
// preceding sibling, since each can change whether margins collapse.
TEST(page_without_window, ABlockKeepsItsTopMarginWhereverItStands) {
  plx::testing::temp_machine machine;
  struct row {
    const char* content;  // the body's, which has neither margin nor padding
    int top;              // of #a
  };
  const row rows[] = {
      {"<div #a style=\"margin-top: 10px; height: 5px\"></div>", 10},
      {"<div #a style=\"margin-top: 10px; height: 5px; border: 1px solid red\"></div>", 10},
      {"<div> <div #a style=\"margin: 10px 0 0 0; height: 5px; padding: 2px\"></div></div>", 10},
      {"<div style=\"height: 5px\"></div><div #a style=\"margin-top: 10px; border: 1px solid red\"></div>", 15},
      // Margins stay inside their parents: nested ones add up.
      {"<div style=\"margin-top: 4px\"><div #a style=\"margin-top: 10px; border: 1px solid\"></div></div>", 14},
  };
  for (const row& r : rows) {
    const std::string page = std::string("<html><body style=\"margin: 0\">") + r.content + "</body></html>";
    EXPECT_EQ(top_without_window(page, L"a"), r.top) << r.content;
  }
}

TEST(page_without_window, TablesHoldRowsDirectlyAndSpanColumnsAndLinesBreak) {
  plx::testing::temp_machine machine;
  const std::string table =
      "<html><body style=\"margin: 0\"><table style=\"border-spacing: 0\">"
      "<tr><td #one style=\"width: 30px; height: 10px\"></td><td style=\"width: 40px\"></td></tr>"
      "<tr><td #both colspan=2 style=\"height: 10px\"></td></tr><tr><td #last style=\"height: 5px\"></td></tr>"
      "</table><div #text>a<br>b</div><div #after style=\"height: 1px\"></div></body></html>";
  // The rows stand straight in the table, without a `tbody`, and are 10, 10 and 5 high with no
  // spacing, so they start at 0, 10 and 20 and the text after the table at 25.
  EXPECT_EQ(top_without_window(table, L"one"), 0);
  EXPECT_EQ(top_without_window(table, L"both"), 10);
  EXPECT_EQ(top_without_window(table, L"last"), 20);
  const RECT both = box_without_window(table, L"both");
  // The spanning cell has no width of its own and takes both columns: 30 + 40 = 70.
  EXPECT_EQ(both.right - both.left, 70);
  // Two lines of text: the element after them is two line heights below their top.
  const int text = top_without_window(table, L"text");
  const int after = top_without_window(table, L"after");
  EXPECT_EQ(text, 25);
  // The line height depends on the font, so 12 is a lower bound for each line; without the break
  // the difference would be a single line.
  EXPECT_GE(after - text, 2 * 12);
}

// Nested cells cost the layout engine a power of their depth: past four, cells and their tables are written as
// blocks; spans are bounded.
// A closed drop-down shows its current option's text in its box; one without a current option, or one that
// takes typing, shows none of its options.
class dropdown_caption_test : public html_view_test {
 protected:
  // The three cases differ in one respect each: a selected option whose text needs escaping, no
  // selected option, and a selected option in an editable drop-down.
  std::string page() const override {
    return "<html><body>"
           "<widget #chosen type=\"select-dropdown\"><popup><option value=1>One</option>"
           "<option value=2 selected>Two &amp; more</option></popup></widget>"
           "<widget #none type=\"select-dropdown\"><popup><option>Three</option></popup></widget>"
           "<widget #typed type=\"select-dropdown\" editable><popup><option selected>Four</option></popup></widget>"
           "</body></html>";
  }
};

TEST_F(dropdown_caption_test, ADropDownShowsItsCurrentOptionsText) {
  using namespace plx::htmlayout;
  const render::page_mirror mirror = render::mirror_of(*element::from_handle(root_), 96);
  const std::string& html = mirror.html;
  // An element's index in `mirror.elements` is the value of its marker attribute in the mirrored
  // HTML. The caption is the text between the end of that tag and the next `<`, so it is empty
  // when another tag follows directly.
  const auto caption = [&](const wchar_t* id) {
    const element* e = element::from_handle(by_id(root_, id));
    const auto at = std::find(mirror.elements.begin(), mirror.elements.end(), e) - mirror.elements.begin();
    const std::size_t start = html.find('>', html.find(std::string(render::k_mirror_attribute) + "=\"" +
                                                       std::to_string(at) + "\"")) + 1;
    return html.substr(start, html.find('<', start) - start);
  };
  // The mirror is HTML again, so the ampersand the parser decoded must be written escaped.
  EXPECT_EQ(caption(L"chosen"), "Two &amp; more") << html;
  EXPECT_EQ(caption(L"none"), "") << html;
  EXPECT_EQ(caption(L"typed"), "") << html;
  EXPECT_EQ(html.find("One"), std::string::npos) << "the closed popup is not drawn\n" << html;
}

TEST(page_mirror, DeepCellsBecomeBlocksAndSpansAreBounded) {
  plx::testing::temp_machine machine;
  using namespace plx::htmlayout;
  std::string page = "<html><body>";
  // The six tables are left unclosed, so each one nests in the cell before it. The spans are out
  // of range in both directions, to show that one is lowered and the other raised.
  for (int i = 0; i < 6; ++i) page += "<table><tr><td colspan=99999 rowspan=-3>";
  page += "<span #in>x</span></body></html>";
  view v(nullptr, GetCurrentThreadId());
  element* root = parse_document(page);
  v.set_document(root, L"res:bytes");
  // No box is asked for before the mirror is taken, so the styles are brought up to date
  // explicitly here.
  refresh_styles(v);
  const std::string html = render::mirror_of(*root, 96).html;
  std::size_t cells = 0, flattened = 0;
  for (std::size_t at = html.find("<x-td "); at != std::string::npos; at = html.find("<x-td ", at + 1)) {
    ++cells;
    const std::string tag = html.substr(at, html.find('>', at) - at);
    // The match includes the closing quote, so it counts a cell whose style attribute ends in that
    // declaration; the comparison adds 1 or 0.
    flattened += tag.find("display:block;\"") != std::string::npos;
    EXPECT_NE(tag.find("colspan=\"256\" rowspan=\"1\""), std::string::npos) << tag;
  }
  EXPECT_EQ(cells, 6u);
  // Six levels less the four kept as real cells leaves two written as blocks.
  EXPECT_EQ(flattened, 2u);
  // Flattening must not lose content: the span in the innermost cell still gets a box.
  render::set_layout_size(v, 300, 100);
  EXPECT_TRUE(render::element_box(v, *element::from_handle(by_id(reinterpret_cast<HELEMENT>(root), L"in")),
                                  HL_BORDER_BOX));
}

}  // namespace
