// Toasters sliding in and out on each taskbar edge: the start beyond the manager's stack (also while the toaster before
// slides in), the ticks of (slide time / whole steps) moving one step each, the step's limits, and a slide-out that the
// shown toasters after it follow towards the taskbar on every tick without leaving the work area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ui/tests/toasters/toaster_bench.h"

namespace {

using namespace plx::ui_testing;

constexpr UINT_PTR k_slide_in = static_cast<UINT_PTR>(ToasterState::SlidingIn);
constexpr UINT_PTR k_slide_out = static_cast<UINT_PTR>(ToasterState::SlidingOut);

// A toaster `axis` pixels long along the sliding axis and 200 across.
SIZE along(const taskbar_case& c, int axis) { return vertical(c.placement) ? SIZE{200, axis} : SIZE{axis, 200}; }

std::string name_of(const taskbar_case& c) { return std::string(c.edge) + (c.rtl ? " right-to-left" : ""); }

// How far a rectangle lies from `base` along the sliding axis.
int travelled(const taskbar_case& c, const RECT& base, const RECT& now) {
  return vertical(c.placement) ? std::abs(now.top - base.top) : std::abs(now.left - base.left);
}

TEST(ToasterSlideTest, ToastersStartBeyondTheStackAndSlideInStepByStepOnEveryTaskbar) {
  for (const taskbar_case& c : k_taskbars) {
    SCOPED_TRACE(name_of(c));
    const SIZE big = along(c, 300);
    toaster_bench bench(c, 5, big);
    const ULONGLONG shown_at = GetTickCount64();
    const std::size_t first = bench.show(bench.params());
    // The second comes while the first still slides in: it starts where the first will end.
    const std::size_t second = bench.show(bench.params());
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(first).GetHwnd()), toaster_rect(c, big, 0, false)))
        << text_of(window_rect(bench.toaster(first).GetHwnd()));
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(second).GetHwnd()), toaster_rect(c, big, 300, false)))
        << text_of(window_rect(bench.toaster(second).GetHwnd()));
    EXPECT_TRUE(IsWindowVisible(bench.toaster(first).GetHwnd()));
    EXPECT_EQ(bench.toaster(first).GetState(), ToasterState::SlidingIn);
    // 200 ms over the 18 whole 16-pixel steps of 300 pixels.
    EXPECT_EQ(bench.toaster(first).slide_in_tick(), 11);
    EXPECT_EQ(bench.toaster(first).slide_out_tick(), 11);

    ASSERT_TRUE(bench.wait_for_state(first, ToasterState::Shown));
    ASSERT_TRUE(bench.wait_for_state(second, ToasterState::Shown));
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(first).GetHwnd()), toaster_rect(c, big, 0, true)))
        << text_of(window_rect(bench.toaster(first).GetHwnd()));
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(second).GetHwnd()), toaster_rect(c, big, 300, true)))
        << text_of(window_rect(bench.toaster(second).GetHwnd()));

    // One step a tick, the last one cut at the target, then a tick that finds it there.
    std::vector<int> expected;
    for (int d = 16; d < 300; d += 16) expected.push_back(d);
    expected.push_back(300);
    expected.push_back(300);
    const std::vector<toaster_tick> ticks = bench.factory().ticks_of(first, k_slide_in);
    std::vector<int> seen;
    for (const toaster_tick& t : ticks) seen.push_back(travelled(c, toaster_rect(c, big, 0, false), t.rects[first]));
    EXPECT_EQ(seen, expected);
    ASSERT_FALSE(ticks.empty());
    // Each tick comes a period (11 ms) or more after the one before was due.
    EXPECT_GE(ticks.back().at - shown_at, 20u * 11u);

    // A third, once both are shown, starts beyond their windows.
    const SIZE small = along(c, 100);
    bench.factory().set_size(small);
    const std::size_t third = bench.show(bench.params());
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(third).GetHwnd()), toaster_rect(c, small, 600, false)))
        << text_of(window_rect(bench.toaster(third).GetHwnd()));
    ASSERT_TRUE(bench.wait_for_state(third, ToasterState::Shown));
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(third).GetHwnd()), toaster_rect(c, small, 600, true)))
        << text_of(window_rect(bench.toaster(third).GetHwnd()));
  }
}

TEST(ToasterSlideTest, TheStepIsAtLeastOneAndAtMostTheSmallerSideAndSetsTheTicks) {
  struct step_case {
    int asked;
    int step;
    int slide_in_tick;   // of 200 ms
    int slide_out_tick;  // of 400 ms
  };
  const step_case cases[] = {
      {0, 1, 0, 1},          // taken as 1: 300 whole steps
      {-5, 1, 0, 1},         // below 1 as well
      {16, 16, 11, 22},      // 18 whole steps
      {500, 200, 200, 400},  // cut to the width, the smaller side: one whole step
  };
  const taskbar_case& bottom = k_taskbars[0];
  for (const step_case& s : cases) {
    SCOPED_TRACE(testing::Message() << "step " << s.asked);
    toaster_bench bench(bottom, 5, {200, 300});
    const std::size_t t = bench.show(bench.params(), 200, 0, 400, s.asked);
    EXPECT_EQ(bench.toaster(t).step(), s.step);
    EXPECT_EQ(bench.toaster(t).slide_in_tick(), s.slide_in_tick);
    EXPECT_EQ(bench.toaster(t).slide_out_tick(), s.slide_out_tick);
    ASSERT_TRUE(bench.wait_for_state(t, ToasterState::Shown));
    const RECT start = toaster_rect(bottom, {200, 300}, 0, false);
    int before = 0;
    for (const toaster_tick& tick : bench.factory().ticks_of(t, k_slide_in)) {
      const int now = travelled(bottom, start, tick.rects[t]);
      EXPECT_EQ(now - before, std::min(s.step, 300 - before));
      before = now;
    }
    EXPECT_EQ(before, 300);
  }
}

TEST(ToasterSlideTest, TheToastersAfterASlidingOutOneFollowItWithinTheWorkAreaOnEveryTaskbar) {
  for (const taskbar_case& c : k_taskbars) {
    SCOPED_TRACE(name_of(c));
    const SIZE size{200, 200};
    toaster_bench bench(c, 5, size);
    const std::size_t out = bench.show(bench.params());
    const std::size_t middle = bench.show(bench.params());
    const std::size_t last = bench.show(bench.params());
    for (const std::size_t t : {out, middle, last}) ASSERT_TRUE(bench.wait_for_state(t, ToasterState::Shown));
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(last).GetHwnd()), toaster_rect(c, size, 400, true)));

    bench.toaster(out).Hide(true, 0);
    EXPECT_EQ(bench.toaster(out).GetState(), ToasterState::SlidingOut);
    // It is put behind each other toaster in list order, so it ends right behind the last one.
    EXPECT_EQ(GetWindow(bench.toaster(last).GetHwnd(), GW_HWNDNEXT), bench.toaster(out).GetHwnd());
    ASSERT_TRUE(bench.wait_until_gone(out));
    EXPECT_EQ(bench.toaster(out).GetState(), ToasterState::Idle);

    const std::vector<toaster_tick> ticks = bench.factory().ticks_of(out, k_slide_out);
    EXPECT_GE(ticks.size(), 200u / 16u);
    const RECT& w = c.work;
    for (const toaster_tick& t : ticks) {
      if (t.states[out] != ToasterState::SlidingOut) continue;  // the tick that ended the slide
      const RECT& a = t.rects[out];
      const RECT& b = t.rects[middle];
      const RECT& z = t.rects[last];
      EXPECT_TRUE(inside(b, w) && inside(z, w)) << text_of(b) << " " << text_of(z);
      switch (c.placement) {
        case TaskBarPlacement::Bottom:
          EXPECT_EQ(b.bottom, std::min(a.top, w.bottom));
          EXPECT_EQ(z.bottom, b.top);
          break;
        case TaskBarPlacement::Top:
          EXPECT_EQ(b.top, std::max(a.bottom, w.top));
          EXPECT_EQ(z.top, b.bottom);
          break;
        case TaskBarPlacement::Right:
          EXPECT_EQ(b.right, std::min(a.left, w.right));
          EXPECT_EQ(z.right, b.left);
          break;
        case TaskBarPlacement::Left:
          EXPECT_EQ(b.left, std::max(a.right, w.left));
          EXPECT_EQ(z.left, b.right);
          break;
      }
    }
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(middle).GetHwnd()), toaster_rect(c, size, 0, true)))
        << text_of(window_rect(bench.toaster(middle).GetHwnd()));
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(last).GetHwnd()), toaster_rect(c, size, 200, true)))
        << text_of(window_rect(bench.toaster(last).GetHwnd()));
    EXPECT_EQ(bench.manager().GetStackExtent(nullptr), 400);
  }
}

}  // namespace
