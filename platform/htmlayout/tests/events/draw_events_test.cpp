// Draw events after the page is painted: the elements whose behaviours take draw events, in document order,
// each with the paint's context and its border box, none for elements without a box or not visible, and
// what they draw lands on top of the page (and a later element's drawing on top of an earlier one's).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/gdi/gdi_shapes.h"
#include "platform/gui/gdi/window_painting.h"
#include "platform/gui/inspection/window_pictures.h"
#include "platform/htmlayout/tests/laid_out_view.h"

namespace {

using namespace plx::testing;

struct drawn {
  std::string id;
  UINT code;
  RECT area;
};

// Journals each draw event and fills the area with the colour its element's `fill` attribute names.
class painter : public htmlayout::event_handler {
 public:
  painter() : event_handler(HANDLE_DRAW | HANDLE_MOUSE) {}
  BOOL handle_draw(HELEMENT e, HL_DRAW_PARAMS& p) override {
    events.push_back({plx::platform::to_utf8(attribute_of(e, "id")), p.code, p.area});
    const std::wstring fill = attribute_of(e, "fill");
    if (p.dc && fill != L"<none>") {
      const unsigned long rgb = std::stoul(fill, nullptr, 16);
      HBRUSH brush = CreateSolidBrush(RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                                          static_cast<BYTE>(rgb)));
      FillRect(static_cast<HDC>(p.dc), &p.area, brush);
      DeleteObject(brush);
    }
    return FALSE;
  }
  std::vector<drawn> events;
};

class draw_events_test : public laid_out_view_test {
 protected:
  std::string page() const override {
    return "<html><head><style>body { margin: 0; background: #ffffff } div { width: 200px; height: 40px; behavior: P }"
           "#outer { height: 100px; background: #0000ff } #inner { height: 20px } #hidden { visibility: hidden }"
           "#gone { display: none } #plain { behavior: none }</style></head><body>"
           "<div #outer fill=\"ff0000\"><div #inner fill=\"00ff00\"></div></div><div #hidden fill=\"000000\"></div>"
           "<div #gone></div><div #plain></div><div #later></div></body></html>";
  }
  std::map<std::string, htmlayout::event_handler*> page_behaviors() const override { return {{"P", &painter_}}; }
  void SetUp() override {
    laid_out_view_test::SetUp();
    ASSERT_TRUE(show_and_wait());
  }
  void paint_now(const RECT* area) {
    painter_.events.clear();
    ASSERT_TRUE(InvalidateRect(window_, area, TRUE));
    ASSERT_TRUE(UpdateWindow(window_));
  }
  mutable painter painter_;
};

TEST_F(draw_events_test, ElementsThatTakeDrawEventsGetTheirBoxesInDocumentOrderOnTopOfThePage) {
  paint_now(nullptr);
  std::vector<std::string> order;
  for (const drawn& d : painter_.events) order.push_back(d.id);
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "later"}));
  for (const drawn& d : painter_.events) {
    EXPECT_EQ(d.code, DRAW_FOREGROUND) << d.id;
    const RECT box = box_of(find(plx::platform::from_utf8(d.id).c_str()));
    EXPECT_TRUE(EqualRect(&d.area, &box)) << d.id;
    EXPECT_GT(d.area.bottom, d.area.top) << d.id;
  }
  // The page's blue background of #outer is under the drawing; #inner's green, drawn later, over #outer's red.
  plx::platform::picture pic;
  ASSERT_EQ(plx::platform::window_picture(window_, pic), plx::platform::picture_status::ok);
  const RECT outer = box_of(find(L"outer"));
  const RECT inner = box_of(find(L"inner"));
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  RECT frame{};
  GetWindowRect(window_, &frame);
  const int dx = origin.x - frame.left;
  const int dy = origin.y - frame.top;
  EXPECT_EQ(pic.at(dx + (outer.left + outer.right) / 2, dy + outer.bottom - 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(pic.at(dx + (inner.left + inner.right) / 2, dy + (inner.top + inner.bottom) / 2) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(draw_events_test, APaintOfPartOfTheViewTellsOnlyTheElementsInIt) {
  const RECT later = box_of(find(L"later"));
  ASSERT_GT(later.bottom, later.top);
  paint_now(&later);
  ASSERT_EQ(painter_.events.size(), 1u);
  EXPECT_EQ(painter_.events[0].id, "later");
}

}  // namespace
