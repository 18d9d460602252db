// What ends a toaster's display time: a cursor over it makes it wait in steps of 2 s; a toaster that minimises on
// expiry stays shown but leaves the stack (packed again only above a bottom taskbar); display seconds 0 keep a toaster
// shown until it is hidden; Close ends it at once or through its queue.
#include <gtest/gtest.h>

#include <vector>

#include "base/log/tests/recording_logger.h"
#include "ui/tests/toasters/toaster_bench.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::ui_testing;

constexpr UINT_PTR k_display = static_cast<UINT_PTR>(ToasterState::Shown);
constexpr UINT_PTR k_slide_in = static_cast<UINT_PTR>(ToasterState::SlidingIn);
// A point no toaster of these tests covers.
constexpr POINT k_away{512, 300};

bool logged(const std::wstring& text) {
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.wide == text) return true;
  }
  return false;
}

TEST(ToasterExpiryTest, ACursorOverTheToasterHoldsItInStepsOfTwoSeconds) {
  const taskbar_case& bottom = k_taskbars[0];
  toaster_bench bench(bottom);
  const RECT shown = toaster_rect(bottom, {200, 300}, 0, true);
  ASSERT_TRUE(SetCursorPos((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2));
  const std::size_t t = bench.show(bench.params(1));
  ASSERT_TRUE(bench.wait([&] { return bench.factory().ticks_of(t, k_display).size() >= 3; }));
  EXPECT_EQ(bench.toaster(t).GetState(), ToasterState::Shown);

  const std::vector<toaster_tick> in = bench.factory().ticks_of(t, k_slide_in);
  const std::vector<toaster_tick> waits = bench.factory().ticks_of(t, k_display);
  ASSERT_FALSE(in.empty());
  EXPECT_GE(waits[0].at - in.back().at, 1000u) << "the display time of 1 s";
  for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_GE(waits[i].at - waits[i - 1].at, 2000u) << i;
  for (const toaster_tick& w : waits) EXPECT_EQ(w.states[t], ToasterState::Shown);

  // Once the cursor leaves, the next check slides it out.
  ASSERT_TRUE(SetCursorPos(k_away.x, k_away.y));
  ASSERT_TRUE(bench.wait_until_gone(t));
  EXPECT_FALSE(bench.factory().ticks_of(t, static_cast<UINT_PTR>(ToasterState::SlidingOut)).empty());
  EXPECT_EQ(bench.toaster(t).GetState(), ToasterState::Idle);
}

TEST(ToasterExpiryTest, AMinimisedToasterLeavesTheStackWhichOnlyABottomTaskbarRepacks) {
  for (const taskbar_case& c : k_taskbars) {
    SCOPED_TRACE(std::string(c.edge) + (c.rtl ? " right-to-left" : ""));
    const SIZE size{200, 200};
    toaster_bench bench(c, 5, size);
    ASSERT_TRUE(SetCursorPos(k_away.x, k_away.y));
    // An hour of display: it expires when the test says so, once both are shown.
    ToasterParams minimising = bench.params(3600);
    minimising.minimize_on_expiry = true;
    minimising.id = L"minimising";
    const std::size_t gone = bench.show(minimising);
    const std::size_t kept = bench.show(bench.params());
    ASSERT_TRUE(bench.wait_for_state(gone, ToasterState::Shown));
    ASSERT_TRUE(bench.wait_for_state(kept, ToasterState::Shown));
    bench.toaster(gone).Hide(true, 100);
    ASSERT_TRUE(bench.wait([&] { return IsIconic(bench.toaster(gone).GetHwnd()) != FALSE; }));
    EXPECT_TRUE(bench.toaster(gone).IsMinimized());
    EXPECT_EQ(bench.toaster(gone).GetState(), ToasterState::Shown);
    EXPECT_TRUE(logged(L"Toaster id:minimising popup duration expired, minimizing toaster"));

    const bool repacked = c.placement == TaskBarPlacement::Bottom;
    const RECT kept_at = toaster_rect(c, size, repacked ? 0 : 200, true);
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(kept).GetHwnd()), kept_at))
        << text_of(window_rect(bench.toaster(kept).GetHwnd()));
    // The stack is the kept toaster alone; a new one starts beyond it.
    const int extent = repacked ? 200 : 400;
    EXPECT_EQ(bench.manager().GetStackExtent(nullptr), extent);
    const std::size_t next = bench.show(bench.params());
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(next).GetHwnd()), toaster_rect(c, size, extent, false)))
        << text_of(window_rect(bench.toaster(next).GetHwnd()));
  }
}

TEST(ToasterExpiryTest, DisplaySecondsZeroKeepAToasterShownUntilHidden) {
  struct display_case {
    int seconds;
    bool stays;
  };
  // An hour: the display time that the second Show sets ends first.
  const display_case cases[] = {{0, true}, {3600, false}};
  for (const display_case& d : cases) {
    SCOPED_TRACE(testing::Message() << d.seconds << " s");
    toaster_bench bench(k_taskbars[0]);
    ASSERT_TRUE(SetCursorPos(k_away.x, k_away.y));
    const std::size_t t = bench.show(bench.params(d.seconds));
    ASSERT_TRUE(bench.wait_for_state(t, ToasterState::Shown));
    // Shown again with a display time: the params still decide.
    bench.toaster(t).Show(200, 500, 200, 16);
    // Ten machine seconds for the one that stays; the other leaves half a second after this Show.
    const bool left =
        bench.wait([&] { return bench.toaster(t).GetState() != ToasterState::Shown; }, d.stays ? 10000 : 3000000);
    EXPECT_EQ(left, !d.stays);
    if (d.stays) {
      EXPECT_TRUE(IsWindowVisible(bench.toaster(t).GetHwnd()));
      bench.toaster(t).Hide(true, 0);
      EXPECT_EQ(bench.toaster(t).GetState(), ToasterState::SlidingOut);
    }
    EXPECT_TRUE(bench.wait_until_gone(t));
  }
}

TEST(ToasterExpiryTest, CloseEndsAToasterAtOnceOrThroughItsQueueAndTheManagerForgetsIt) {
  for (const bool synchronous : {true, false}) {
    SCOPED_TRACE(synchronous ? "sent" : "posted");
    toaster_bench bench(k_taskbars[0]);
    ToasterParams p = bench.params();
    p.id = L"closing";
    const std::size_t t = bench.show(p);
    ASSERT_TRUE(bench.wait_for_state(t, ToasterState::Shown));
    bench.toaster(t).Close(synchronous);
    EXPECT_EQ(bench.toaster(t).GetState(), ToasterState::Closing);
    EXPECT_EQ(bench.toaster(t).GetSafeHwnd() == nullptr, synchronous);
    ASSERT_TRUE(bench.wait_until_gone(t));
    EXPECT_FALSE(bench.manager().HasToasters(L"closing"));
  }
}

TEST(ToasterExpiryTest, HideWithADelayKeepsItShownForThatLongThenSlidesItOut) {
  toaster_bench bench(k_taskbars[0]);
  ASSERT_TRUE(SetCursorPos(k_away.x, k_away.y));
  const std::size_t t = bench.show(bench.params(3600));
  ASSERT_TRUE(bench.wait_for_state(t, ToasterState::Shown));
  const ULONGLONG hidden_at = GetTickCount64();
  bench.toaster(t).Hide(true, 1500);
  EXPECT_EQ(bench.toaster(t).GetState(), ToasterState::Shown);
  ASSERT_TRUE(bench.wait_for_state(t, ToasterState::SlidingOut));
  const std::vector<toaster_tick> expired = bench.factory().ticks_of(t, k_display);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_GE(expired[0].at - hidden_at, 1500u);
  EXPECT_LT(expired[0].at - hidden_at, 3600u * 1000u) << "the delay replaced the display time";
  EXPECT_TRUE(bench.wait_until_gone(t));
}

}  // namespace
