// The caps of the access-key hints in the setup window's picture: drawn 500 machine milliseconds after Alt, at
// the label's padding box moved by the control's kind, with the first column of bitmap 101 stretched over the
// cap inside its edge; none for a cap that would stick out of the window or for a control inside a collapsed
// item (which still has its key); gone again once the hints hide.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/window/access_keys_fixture.h"

namespace {

constexpr COLORREF kEdge = 0x767676;
constexpr COLORREF kInnerCorner = 0xBABABA;

class AccessKeysDraw : public plx::setup_testing::access_keys_test {
 protected:
  // The cap's size from the window's own context (its font), and the cap's background column as bitmap 101
  // stretched to that height.
  void measure_cap() {
    gui([&] {
      HDC dc = GetDC(hwnd());
      SIZE m{};
      ASSERT_TRUE(GetTextExtentPoint32W(dc, L"M", 1, &m));
      cap_width_ = m.cx + 2;
      cap_height_ = m.cy - 1;
      HBITMAP picture = LoadBitmapW(engine(), MAKEINTRESOURCEW(accesskeys::kCapBitmap));
      ASSERT_NE(picture, nullptr) << "the engine module carries bitmap 101";
      BITMAP shape{};
      ASSERT_NE(GetObjectW(picture, sizeof(shape), &shape), 0);
      HDC from = CreateCompatibleDC(dc);
      HDC to = CreateCompatibleDC(dc);
      HBITMAP column = CreateCompatibleBitmap(dc, 1, cap_height_);
      HGDIOBJ old_from = SelectObject(from, picture);
      HGDIOBJ old_to = SelectObject(to, column);
      ASSERT_TRUE(StretchBlt(to, 0, 0, 1, cap_height_, from, 0, 0, 1, shape.bmHeight, SRCCOPY));
      background_.clear();
      for (int y = 0; y < cap_height_; ++y) background_.push_back(GetPixel(to, 0, y));
      SelectObject(from, old_from);
      SelectObject(to, old_to);
      DeleteObject(column);
      DeleteObject(picture);
      DeleteDC(from);
      DeleteDC(to);
      ReleaseDC(hwnd(), dc);
    });
  }
  std::optional<RECT> padding_box(const wchar_t* id) {
    std::optional<RECT> where;
    gui([&] {
      RECT r{};
      if (HELEMENT e = window()->GetElementById(id);
          e && HTMLayoutGetElementLocation(e, &r, HL_VIEW_RELATIVE | HL_PADDING_BOX) == HL_OK)
        where = r;
    });
    return where;
  }
  // Where the cap of a control that is its own label lies, moved by `move`.
  RECT cap_of(const RECT& label, POINT move) const {
    const int left = label.left + 5 + move.x, top = label.top + 16 + move.y;
    return RECT{left, top, left + cap_width_, top + cap_height_};
  }
  // The cap's edge on its left, its inner corner and its background column left of the character.
  void expect_cap(const view_picture& p, const RECT& cap) const {
    EXPECT_EQ(p.at(cap.left - 1, cap.top + cap_height_ / 2), kEdge);
    EXPECT_EQ(p.at(cap.right, cap.top + cap_height_ / 2), kEdge);
    EXPECT_EQ(p.at(cap.left + 1, cap.top - 1), kEdge);
    EXPECT_EQ(p.at(cap.left, cap.top), kInnerCorner);
    EXPECT_EQ(p.at(cap.right - 1, cap.bottom - 1), kInnerCorner);
    for (int y = 1; y + 1 < cap_height_; ++y)
      ASSERT_EQ(p.at(cap.left, cap.top + y), background_[static_cast<std::size_t>(y)]) << "row " << y;
  }
  static bool no_edge_at(const view_picture& p, const RECT& cap) {
    return p.at(cap.left - 1, cap.top + 2) != kEdge && p.at(cap.left + 1, cap.top - 1) != kEdge;
  }

  int cap_width_ = 0;
  int cap_height_ = 0;
  std::vector<COLORREF> background_;
};

TEST_F(AccessKeysDraw, CapsAppearAfterTheDelayAtTheLabelMovedByTheControlsKind) {
  show_markup(
      "<div style='height: 60px'><button #button accesskey_str=64001 style='margin: 10px'>b</button></div>"
      "<div style='height: 60px'><input #check type=checkbox accesskey_str=64002 style='margin: 20px'></div>"
      "<div style='height: 60px'><div #flat .flat_btn accesskey_str=64003 style='width: 80px; margin: 10px'>f</div></div>"
      "<div style='height: 60px'><input #edit type=text accesskey_str=64005 style='margin: 10px'></div>");
  ASSERT_FALSE(HasFatalFailure());
  measure_cap();
  ASSERT_FALSE(HasFatalFailure());
  struct row {
    const wchar_t* id;
    POINT move;
  };
  const std::vector<row> rows = {{L"button", {0, 0}}, {L"check", {6, -4}}, {L"flat", {15, 5}}, {L"edit", {0, 2}}};
  std::vector<RECT> caps;
  for (const row& r : rows) {
    const std::optional<RECT> label = padding_box(r.id);
    ASSERT_TRUE(label) << plx::platform::to_utf8(r.id);
    caps.push_back(cap_of(*label, r.move));
  }
  const view_picture before = picture_of_view("access_keys_before");
  for (const RECT& cap : caps) EXPECT_TRUE(no_edge_at(before, cap));

  const ULONGLONG pressed = GetTickCount64();
  tap_alt();
  ASSERT_TRUE(eventually([&] { return switches().visible; })) << "the caps never showed";
  EXPECT_GE(GetTickCount64() - pressed, accesskeys::kHintDelay) << "the caps showed before the delay ran out";
  const view_picture shown = picture_of_view("access_keys_shown");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(plx::platform::to_utf8(rows[i].id));
    expect_cap(shown, caps[i]);
  }

  tap(VK_ESCAPE);
  ASSERT_TRUE(eventually_switches(false, false));
  const view_picture hidden = picture_of_view("access_keys_hidden");
  for (const RECT& cap : caps) EXPECT_TRUE(no_edge_at(hidden, cap)) << "the caps go with the hints";
}

TEST_F(AccessKeysDraw, NoCapSticksOutOfTheWindowOrShowsForACollapsedItem) {
  show_markup(
      "<div style='height: 60px'><button #shown accesskey_str=64001 style='margin: 10px'>s</button></div>"
      "<div #item style='height: 60px'><button #inner accesskey_str=64002 style='margin: 10px'>i</button></div>"
      "<div style='height: 60px'><button #edge accesskey_str=64003 "
      "style='float: right; width: 8px; min-width: 0; padding: 0; margin: 0 -16px 0 0'>e</button></div>");
  ASSERT_FALSE(HasFatalFailure());
  measure_cap();
  ASSERT_FALSE(HasFatalFailure());
  const std::optional<RECT> shown = padding_box(L"shown");
  const std::optional<RECT> inner = padding_box(L"inner");
  const std::optional<RECT> edge = padding_box(L"edge");
  ASSERT_TRUE(shown && inner && edge);
  RECT page{};  // the frame document's root: what its caps must stay inside
  gui([&] {
    HELEMENT root = nullptr;
    HTMLayoutGetParentElement(window()->GetElementById(L"body"), &root);
    ASSERT_EQ(HTMLayoutGetElementLocation(root, &page, HL_VIEW_RELATIVE | HL_CONTENT_BOX), HL_OK);
  });
  ASSERT_GT(cap_of(*edge, {}).right, page.right) << "the case needs a cap that sticks out";
  ASSERT_LT(cap_of(*edge, {}).left, page.right) << "and one whose edge would show";
  gui([&] { HTMLayoutSetElementState(window()->GetElementById(L"item"), STATE_COLLAPSED, 0, TRUE); });

  tap_alt();
  ASSERT_TRUE(eventually([&] { return switches().visible; }));
  EXPECT_EQ(key_of(L"inner"), L"E") << "a control inside a collapsed item keeps its key";
  EXPECT_EQ(key_of(L"edge"), L"O");
  const view_picture p = picture_of_view("access_keys_edges");
  expect_cap(p, cap_of(*shown, {}));
  EXPECT_TRUE(no_edge_at(p, cap_of(*inner, {})));
  EXPECT_TRUE(no_edge_at(p, cap_of(*edge, {})));
}

}  // namespace
