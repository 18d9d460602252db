// The toaster manager's stack over toasters whose states, extents and rectangles the test sets: the stack's
// extent (a sliding-in toaster counted where it will be, the sliding-out, idle, closing, minimised and
// detached ones left out), packing upwards from the work-area bottom only over a bottom taskbar, the toasters
// after a moving one following it, the hidden positions after a hiding one, and the z-order behind the others.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "ui/common/popups/toaster_manager.h"
#include "ui/tests/popups/stub_toaster.h"

namespace {

using plx::common_ui::popups::IToaster;
using plx::common_ui::popups::IToasterFactory;
using plx::common_ui::popups::IToasterManager;
using plx::common_ui::popups::ToasterParams;
using plx::common_ui::popups::ToasterState;
using plx::common_ui::popups::ToasterManager;
using plx::ui_testing::stub_factory;
using plx::ui_testing::stub_toaster;

// A 1920 x 1080 screen with a 40-pixel taskbar at `edge`: the work area leaves it out.
plx::platform::machine_profile with_taskbar(const char* edge) {
  plx::platform::machine_profile p;
  p.document["desktop"]["taskbar"]["edge"] = edge;
  return p;
}

class ToasterStackTest : public ::testing::Test {
 protected:
  // A fresh machine with the taskbar at `edge`, once the toasters of the last one are gone.
  void use(const char* edge) {
    manager_.DestroyAll();
    machine_.reset();
    machine_ = std::make_unique<plx::testing::temp_machine>(with_taskbar(edge));
  }
  // A listed toaster at `rect` in `state`.
  std::shared_ptr<stub_toaster> add(RECT rect, ToasterState state, const std::wstring& id) {
    factory_->next_rect = rect;
    ToasterParams p = ToasterParams::InitDefaults(1, 0);
    p.id = id;
    p.priority = 2;
    p.factory = factory_;
    EXPECT_NE(manager_.DoToasterMessage(p), nullptr);
    std::shared_ptr<stub_toaster> made = factory_->last();
    made->state = state;
    return made;
  }

  // Declared first: the toasters' windows go before their machine.
  std::unique_ptr<plx::testing::temp_machine> machine_;
  ToasterManager manager_;
  std::shared_ptr<stub_factory> factory_ = std::make_shared<stub_factory>(&manager_);
};

TEST_F(ToasterStackTest, TheExtentCountsShownAndSlidingInToastersOnly) {
  use("bottom");  // work area 0,0,1920,1040
  const auto shown = add({1700, 960, 1900, 1040}, ToasterState::Shown, L"shown");
  shown->extent = 80;
  const auto sliding_in = add({1700, 1040, 1900, 1140}, ToasterState::SlidingIn, L"in");
  sliding_in->target_edge = 860;  // fully in at y 860: 180 from the work-area bottom
  const auto sliding_out = add({1700, 500, 1900, 600}, ToasterState::SlidingOut, L"out");
  sliding_out->extent = 540;
  const auto minimised = add({1700, 300, 1900, 400}, ToasterState::Shown, L"min");
  minimised->extent = 740;
  minimised->minimized = true;
  const auto detached = add({1700, 200, 1900, 300}, ToasterState::Shown, L"detached");
  detached->extent = 840;
  detached->SetDetached(true);
  add({1700, 100, 1900, 200}, ToasterState::Idle, L"idle")->extent = 940;

  EXPECT_EQ(manager_.GetStackExtent(nullptr), 180);
  EXPECT_EQ(manager_.GetStackExtent(sliding_in.get()), 80);
  shown->state = ToasterState::Closing;
  EXPECT_EQ(manager_.GetStackExtent(sliding_in.get()), 0);
}

TEST_F(ToasterStackTest, TheSlidingInExtentFollowsTheTaskbarSide) {
  struct row {
    const char* edge;
    int target_edge;
    int expected;  // work area: left 40..1920, top 40..1080, right 0..1880
  };
  const row rows[] = {{"left", 100, 100 + 200 - 40}, {"right", 1500, 1880 - 1500}, {"top", 300, 300 + 80 - 40}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.edge);
    use(r.edge);
    const auto toaster = add({0, 0, 200, 80}, ToasterState::SlidingIn, L"in");
    toaster->target_edge = r.target_edge;
    EXPECT_EQ(manager_.GetStackExtent(nullptr), r.expected);
  }
}

TEST_F(ToasterStackTest, RearrangePacksUpwardsOverABottomTaskbarOnly) {
  for (const char* edge : {"bottom", "top", "left", "right"}) {
    SCOPED_TRACE(edge);
    use(edge);
    const auto low = add({1700, 500, 1900, 580}, ToasterState::Shown, L"low");
    const auto minimised = add({1700, 400, 1900, 480}, ToasterState::Shown, L"min");
    minimised->minimized = true;
    const auto detached = add({1700, 300, 1900, 380}, ToasterState::Shown, L"detached");
    detached->SetDetached(true);
    const auto high = add({1700, 200, 1900, 300}, ToasterState::SlidingIn, L"high");
    manager_.Rearrange();
    if (std::string(edge) == "bottom") {
      EXPECT_EQ(low->shifts, (std::vector<int>{1040 - 580}));
      EXPECT_EQ(high->shifts, (std::vector<int>{960 - 300})) << "stacked on the first";
    } else {
      EXPECT_TRUE(low->shifts.empty());
      EXPECT_TRUE(high->shifts.empty());
    }
    EXPECT_TRUE(minimised->shifts.empty());
    EXPECT_TRUE(detached->shifts.empty());
  }
}

TEST_F(ToasterStackTest, TheToastersAfterAMovingOneCloseTheGap) {
  use("bottom");
  const auto moving = add({1700, 980, 1900, 1040}, ToasterState::SlidingOut, L"moving");
  const auto sliding = add({1700, 700, 1900, 780}, ToasterState::SlidingIn, L"sliding");
  const auto above = add({1700, 800, 1900, 880}, ToasterState::Shown, L"above");
  const auto top = add({1700, 690, 1900, 790}, ToasterState::Shown, L"top");
  manager_.OnToasterMoved(moving.get());
  EXPECT_TRUE(sliding->shifts.empty());
  EXPECT_EQ(above->shifts, (std::vector<int>{980 - 880}));
  EXPECT_EQ(top->shifts, (std::vector<int>{900 - 790})) << "it follows the moved one's new place";
  EXPECT_TRUE(moving->shifts.empty());
}

TEST_F(ToasterStackTest, AHidingToasterMovesTheHiddenPositionsAfterIt) {
  use("right");
  const auto before = add({1680, 960, 1880, 1040}, ToasterState::SlidingIn, L"before");
  const auto hiding = add({1680, 960, 1880, 1040}, ToasterState::Shown, L"hiding");
  const auto idle = add({1880, 960, 2080, 1040}, ToasterState::Idle, L"idle");
  const auto shown = add({1480, 960, 1680, 1040}, ToasterState::Shown, L"shown");
  const auto fixed = add({1880, 960, 2080, 1040}, ToasterState::SlidingIn, L"fixed");
  fixed->stackable(false);
  manager_.OnToasterHiding(hiding.get(), false);
  EXPECT_TRUE(idle->base_adjustments.empty());
  manager_.OnToasterHiding(hiding.get(), true);
  EXPECT_EQ(idle->base_adjustments, (std::vector<int>{200})) << "its width beside a right taskbar";
  EXPECT_TRUE(before->base_adjustments.empty());
  EXPECT_TRUE(shown->base_adjustments.empty());
  EXPECT_TRUE(fixed->base_adjustments.empty());
  manager_.OnToasterHiding(nullptr, true);
}

TEST_F(ToasterStackTest, ASlidingOutToasterGoesBehindTheOthers) {
  use("bottom");
  const auto first = add({1700, 960, 1900, 1040}, ToasterState::Shown, L"first");
  const auto leaving = add({1700, 880, 1900, 960}, ToasterState::SlidingOut, L"leaving");
  const auto last = add({1700, 800, 1900, 880}, ToasterState::Shown, L"last");
  ASSERT_TRUE(SetWindowPos(leaving->GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  ASSERT_EQ(GetWindow(leaving->GetHwnd(), GW_HWNDNEXT), last->GetHwnd());
  // Behind each other toaster in list order: it ends right behind the last of them.
  manager_.MoveBehindOthers(leaving.get());
  EXPECT_EQ(GetWindow(last->GetHwnd(), GW_HWNDNEXT), leaving->GetHwnd());
  EXPECT_EQ(GetWindow(leaving->GetHwnd(), GW_HWNDNEXT), first->GetHwnd());
}

}  // namespace
