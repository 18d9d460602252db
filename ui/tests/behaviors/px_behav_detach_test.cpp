// A behaviour that subscribes its elements to page notifications unsubscribes an element that goes away,
// through the core of the element's window; an element without id leaves the subscriptions alone.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/behaviors/px_behav.h"
#include "ui/tests/behaviors/behaviour_host.h"
#include "ui/window/pxhtm_base.h"

namespace {

// A core over the test's view window, without a page of its own.
class view_core : public PxHtm_Base {
 public:
  explicit view_core(HWND window) : window_(window) {}
  HWND GetHwnd() override { return window_; }

 private:
  HWND window_;
};

class subscribing_behaviour : public PxBehav {
 public:
  subscribing_behaviour() : PxBehav("subscribing", HANDLE_BEHAVIOR_EVENT) { unsubscribe_on_detach = true; }
  void detached(HELEMENT element) override {
    ++detaches;
    PxBehav::detached(element);
  }
  int detaches = 0;
};

class PxBehavDetachTest : public plx::ui_testing::behaviour_host_test {
 public:
  void SetUp() override {
    behaviors["subscribing"] = &behaviour_;
    behaviour_host_test::SetUp();
    core_ = std::make_unique<view_core>(view_);
    ASSERT_EQ(PxHtm_Base::FromHwnd(view_), core_.get());
  }
  void TearDown() override {
    core_.reset();
    behaviour_host_test::TearDown();
  }
  std::string page() const override {
    return "<html><body>"
           "<div #watched style=\"behavior: subscribing\">Watched</div>"
           "<div .anonymous style=\"behavior: subscribing\">Anonymous</div>"
           "<div #other>Other</div>"
           "</body></html>";
  }
  // Deletes `element` from the document, which detaches its behaviour.
  void remove(HELEMENT element) {
    ASSERT_NE(element, nullptr);
    const int before = behaviour_.detaches;
    ASSERT_EQ(HTMLayoutDeleteElement(element), HL_OK);
    ASSERT_EQ(behaviour_.detaches, before + 1) << "the engine detached the behaviour";
  }

  subscribing_behaviour behaviour_;
  std::unique_ptr<view_core> core_;
};

TEST_F(PxBehavDetachTest, AnElementWithIdLeavesEveryCodeAndOneWithoutTouchesNothing) {
  for (std::uint32_t code : {0u, 5u, 66u}) {
    core_->Subscribe(code, find(L"watched"));
    core_->Subscribe(code, find(L"other"));
  }
  const std::set<std::wstring> both{L"other", L"watched"};
  ASSERT_EQ(core_->Subscribers(5), both);

  remove(select(L".anonymous"));
  for (std::uint32_t code : {0u, 5u, 66u}) EXPECT_EQ(core_->Subscribers(code), both) << "code " << code;

  remove(find(L"watched"));
  for (std::uint32_t code : {0u, 5u, 66u})
    EXPECT_EQ(core_->Subscribers(code), std::set<std::wstring>{L"other"}) << "code " << code;
}

TEST_F(PxBehavDetachTest, WithoutTheFlagADetachedElementStaysSubscribed) {
  behaviour_.unsubscribe_on_detach = false;
  core_->Subscribe(3, find(L"watched"));
  remove(find(L"watched"));
  EXPECT_EQ(core_->Subscribers(3), std::set<std::wstring>{L"watched"});
}

}  // namespace
