// Boxes, measures, hit tests and pictures of laid-out pages, through the engine's C interface.
#include <gtest/gtest.h>

#include <string>

#include "platform/htmlayout/tests/html_test_window.h"

namespace {

using namespace plx::testing;

// Starts from -1 on every side, so a call that fills nothing in does not look like a box at the
// origin. The check is not fatal: a failure is reported and the test goes on with that rectangle.
RECT location(HELEMENT e, UINT areas = HL_VIEW_RELATIVE | HL_BORDER_BOX) {
  RECT r{-1, -1, -1, -1};
  EXPECT_EQ(HTMLayoutGetElementLocation(e, &r, areas), HL_OK);
  return r;
}

class page_layout_test : public html_view_test {
 protected:
  std::string page() const override {
    // The numbers the tests expect add up from here. The body's padding of 4 and the box's margin
    // of 10 put its border at 14, the border of 2 puts its padding at 16, and the padding of 5
    // puts its content at 21. Width and height are those of the content, so the padding box ends
    // at 16 + 5 + 100 + 5 = 126.
    return "<html><body style=\"margin: 0; padding: 4px\">"
           "<div #box style=\"margin: 10px; padding: 5px; border: 2px solid red; width: 100px; height: 40px\">"
           "<span #word>Hello</span> <span #pair>one two</span></div>"
           "<div #gone style=\"display: none; height: 30px\">x</div>"
           "<div #after style=\"height: 20px\"></div>"
           "</body></html>";
  }
  HELEMENT find(const wchar_t* id) { return by_id(root_, id); }
};

TEST_F(page_layout_test, BoxesNestContentPaddingBorderMargin) {
  HELEMENT box = find(L"box");
  const RECT content = location(box, HL_VIEW_RELATIVE | HL_CONTENT_BOX);
  EXPECT_EQ(content.left, 21);
  EXPECT_EQ(content.top, 21);
  EXPECT_EQ(content.right - content.left, 100);
  EXPECT_EQ(content.bottom - content.top, 40);
  const RECT padding = location(box, HL_VIEW_RELATIVE | HL_PADDING_BOX);
  EXPECT_EQ(padding.left, 16);
  EXPECT_EQ(padding.right, 126);
  const RECT border = location(box);
  EXPECT_EQ(border.left, 14);
  EXPECT_EQ(border.bottom, 14 + 2 + 5 + 40 + 5 + 2);
  const RECT margin = location(box, HL_VIEW_RELATIVE | HL_MARGIN_BOX);
  EXPECT_EQ(margin.left, 4);
  EXPECT_EQ(margin.top, 4);
  // The element that is not displayed takes no box and no space.
  RECT r{};
  // Called directly because location() expects HL_OK.
  EXPECT_EQ(HTMLayoutGetElementLocation(find(L"gone"), &r, HL_VIEW_RELATIVE | HL_BORDER_BOX), HL_NOT_IN_DOCUMENT);
  EXPECT_EQ(location(find(L"after")).top, margin.bottom);
  // Relative references: to the element's own content box and to its parent's.
  const RECT self = location(box, HL_SELF_RELATIVE | HL_BORDER_BOX);
  // The content box is the origin, so the border box starts at minus the padding and border: -(5 +
  // 2) = -7.
  EXPECT_EQ(self.left, -7);
  EXPECT_EQ(self.top, -7);
  const RECT word_in_box = location(find(L"word"), HL_CONTAINER_RELATIVE | HL_BORDER_BOX);
  const RECT word = location(find(L"word"));
  EXPECT_EQ(word_in_box.left, word.left - content.left);
  EXPECT_EQ(HTMLayoutGetElementLocation(box, &r, 0x05 | HL_BORDER_BOX), HL_BAD_PARAMETER);
}

TEST_F(page_layout_test, InlineElementsAnswerTheBoxAroundTheirFragments) {
  const RECT word = location(find(L"word"));
  const RECT pair = location(find(L"pair"));
  EXPECT_EQ(word.left, 21);
  // Text sizes depend on the font, so they get lower bounds, while positions that follow from the
  // boxes are exact.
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
  // x = 16 is the first column of the box's left padding, five pixels before its content, so no
  // span can hold the point and the box itself is found.
  ASSERT_EQ(HTMLayoutFindElement(window_, POINT{16, 40}, &found), HL_OK);
  EXPECT_EQ(found, find(L"box"));
  const RECT after = location(find(L"after"));
  ASSERT_EQ(HTMLayoutFindElement(window_, POINT{100, after.top + 1}, &found), HL_OK);
  EXPECT_EQ(found, find(L"after"));
  // The root is as wide as its content: nothing is right of it.
  ASSERT_EQ(HTMLayoutFindElement(window_, POINT{400, after.top + 1}, &found), HL_OK);
  EXPECT_EQ(found, nullptr);
}

TEST_F(page_layout_test, ChangesReachTheBoxesAtTheNextQuery) {
  const RECT before = location(find(L"after"));
  // The content grows from 40 to 90, which moves the element below by 50. No layout call stands in
  // between, so the query itself has to bring the boxes up to date.
  HTMLayoutSetStyleAttribute(find(L"box"), "height", L"90px");
  EXPECT_EQ(location(find(L"after")).top, before.top + 50);
  HTMLayoutSetAttributeByName(find(L"box"), "hidden", L"");
  // With the box hidden, neither its height nor its margins take space, and the top falls back to
  // the body's padding of 4.
  EXPECT_EQ(location(find(L"after")).top, 4);
}

}  // namespace
