// Hosted controls: a `widget` whose `type` names no built-in control is offered to the window's callback once
// (create control, then control created for the child window it made), the window is kept at the element's
// content box through layouts (hidden while it has none), and destroy control follows when the element goes
// or the view's window is destroyed, the window destroyed with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/window_objects.h"
#include "platform/htmlayout/tests/laid_out_view.h"

namespace {

using namespace plx::testing;

class hosted_controls_test : public laid_out_view_test {
 protected:
  std::string page() const override {
    return "<html><head><style>body { margin: 0 } #child { display: block; margin-left: 20px; width: 100px;"
           "height: 50px; padding: 3px } #refused { display: block; width: 10px; height: 10px }</style></head><body>"
           "<p style=\"height: 30px\">x</p><widget type=\"PxHtm_Child\" #child></widget>"
           "<widget type=\"PxHtm_DialogBar\" #refused></widget><widget type=checkbox #cb></widget>"
           "<widget #untyped></widget></body></html>";
  }
  void SetUp() override {
    laid_out_view_test::SetUp();
    HTMLayoutSetCallback(window_, host_callback, this);
    ASSERT_TRUE(show_and_wait());
    ASSERT_TRUE(layout());
  }
  // As a host does: a child window (a view of its own) for "PxHtm_Child", none for any other type; destroy
  // control destroys the window itself when `host_destroys`.
  static LRESULT CALLBACK host_callback(UINT message, WPARAM wparam, LPARAM lparam, LPVOID param) {
    auto* self = static_cast<hosted_controls_test*>(param);
    auto* header = reinterpret_cast<HL_NOTIFY_HEADER*>(lparam);
    if (message == HL_WM_NOTIFY && (header->code == HLN_CREATE_CONTROL || header->code == HLN_CONTROL_CREATED)) {
      auto* record = reinterpret_cast<HL_CREATE_CONTROL*>(lparam);
      const std::string id = plx::platform::to_utf8(attribute_of(record->element, "id"));
      EXPECT_EQ(record->parent, self->window_);
      EXPECT_EQ(header->id, uid_of(record->element));
      if (header->code == HLN_CONTROL_CREATED) {
        self->journal_.push_back("created " + id + (record->created == self->child_ ? " (its window)" : " (?)"));
      } else {
        self->journal_.push_back("create " + id);
        if (attribute_of(record->element, "type") == L"PxHtm_Child") {
          self->child_ = CreateWindowExW(0, HTMLayoutClassNameW(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, record->parent,
                                         nullptr, nullptr, nullptr);
          record->created = self->child_;
        }
      }
      return 0;
    }
    if (message == HL_WM_NOTIFY && header->code == HLN_DESTROY_CONTROL) {
      auto* record = reinterpret_cast<HL_DESTROY_CONTROL*>(lparam);
      // The element may be deleted already: the window tells which one went.
      self->journal_.push_back(std::string("destroy") + (record->window == self->child_ ? " (its window)" : " (?)"));
      if (self->host_destroys) {
        DestroyWindow(record->window);
        record->window = nullptr;
      }
      return 0;
    }
    return html_resources::callback(message, wparam, lparam, &self->resources_);
  }
  bool layout() { return HTMLayoutCommitUpdates(window_) == HL_OK; }
  // The child's place in the view's client area.
  RECT child_place() {
    RECT r{};
    GetWindowRect(child_, &r);
    POINT tl{r.left, r.top};
    POINT br{r.right, r.bottom};
    ScreenToClient(window_, &tl);
    ScreenToClient(window_, &br);
    return {tl.x, tl.y, br.x, br.y};
  }
  RECT content_box(HELEMENT e) {
    RECT r{};
    EXPECT_EQ(HTMLayoutGetElementLocation(e, &r, HL_VIEW_RELATIVE | HL_CONTENT_BOX), HL_OK);
    return r;
  }

  std::vector<std::string> journal_;
  HWND child_ = nullptr;
  bool host_destroys = false;
};

TEST_F(hosted_controls_test, OnlyUnknownWidgetTypesAreOfferedOnceAndTheWindowSitsAtTheContentBox) {
  EXPECT_EQ(journal_, (std::vector<std::string>{"create child", "created child (its window)", "create refused"}));
  ASSERT_TRUE(IsWindow(child_));
  const RECT box = content_box(find(L"child"));
  EXPECT_EQ(box.right - box.left, 100);
  EXPECT_EQ(box.bottom - box.top, 50);
  RECT place = child_place();
  EXPECT_TRUE(EqualRect(&place, &box));
  // A new layout moves it with the element, and offers nothing again.
  ASSERT_EQ(HTMLayoutSetStyleAttribute(find(L"child"), "width", L"140px"), HL_OK);
  ASSERT_EQ(HTMLayoutSetStyleAttribute(find(L"child"), "margin-left", L"40px"), HL_OK);
  ASSERT_TRUE(layout());
  const RECT moved = content_box(find(L"child"));
  EXPECT_EQ(moved.right - moved.left, 140);
  EXPECT_EQ(moved.left, box.left + 20);
  place = child_place();
  EXPECT_TRUE(EqualRect(&place, &moved));
  EXPECT_EQ(journal_.size(), 3u);
  // Without a box the window hides, and comes back with it.
  ASSERT_EQ(HTMLayoutSetStyleAttribute(find(L"child"), "display", L"none"), HL_OK);
  ASSERT_TRUE(layout());
  EXPECT_FALSE(IsWindowVisible(child_));
  ASSERT_EQ(HTMLayoutSetStyleAttribute(find(L"child"), "display", nullptr), HL_OK);
  ASSERT_TRUE(layout());
  EXPECT_TRUE(IsWindowVisible(child_));
  EXPECT_EQ(journal_.size(), 3u);
}

TEST_F(hosted_controls_test, TheElementGoingDestroysItsWindowOnce) {
  ASSERT_TRUE(IsWindow(child_));
  journal_.clear();
  ASSERT_EQ(HTMLayoutDeleteElement(find(L"child")), HL_OK);
  ASSERT_TRUE(layout());
  EXPECT_EQ(journal_, (std::vector<std::string>{"destroy (its window)"}));
  EXPECT_FALSE(IsWindow(child_)) << "the view destroys the window the host left";
  ASSERT_TRUE(layout());
  DestroyWindow(window_);
  EXPECT_EQ(journal_.size(), 1u) << "told once; the refused element had no window to destroy";
}

TEST_F(hosted_controls_test, TheViewsWindowGoingTellsTheHostWhichMayDestroyTheWindowItself) {
  host_destroys = true;
  journal_.clear();
  DestroyWindow(window_);
  EXPECT_EQ(journal_, (std::vector<std::string>{"destroy (its window)"}));
  EXPECT_FALSE(IsWindow(child_));
}

}  // namespace
