// Show on a toaster that slides out puts it back at its shown place on every taskbar edge, its state still SlidingOut;
// a full-screen application (notification state 3) puts a toaster that respects it at the bottom of the z-order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "ui/tests/toasters/toaster_bench.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::ui_testing;

constexpr UINT_PTR k_slide_out = static_cast<UINT_PTR>(ToasterState::SlidingOut);

TEST(ToasterShowTest, ShowOnASlidingOutToasterReturnsItToItsShownPlaceOnEveryTaskbar) {
  for (const taskbar_case& c : k_taskbars) {
    SCOPED_TRACE(std::string(c.edge) + (c.rtl ? " right-to-left" : ""));
    const SIZE size{200, 200};
    toaster_bench bench(c, 5, size);
    const std::size_t t = bench.show(bench.params());
    ASSERT_TRUE(bench.wait_for_state(t, ToasterState::Shown));
    const RECT shown = toaster_rect(c, size, 0, true);
    // Shown again at the third slide-out tick, before the next one.
    RECT before_show{};
    bench.factory().on_tick = [&](const toaster_tick& tick) {
      if (tick.timer != k_slide_out || bench.factory().ticks_of(t, k_slide_out).size() != 3) return;
      before_show = tick.rects[t];
      bench.toaster(t).Show(200, 60000, 200, 16);
    };
    bench.toaster(t).Hide(true, 0);
    ASSERT_TRUE(bench.wait([&] { return bench.factory().ticks_of(t, k_slide_out).size() >= 3; }));
    bench.factory().on_tick = nullptr;
    EXPECT_FALSE(same_rect(before_show, shown)) << text_of(before_show);
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(t).GetHwnd()), shown))
        << text_of(window_rect(bench.toaster(t).GetHwnd()));
    EXPECT_EQ(bench.toaster(t).GetState(), ToasterState::SlidingOut);
    // The slide-out stopped: for a machine second nothing moves.
    const std::size_t ticks = bench.factory().ticks_of(t, k_slide_out).size();
    EXPECT_FALSE(bench.wait([&] { return bench.factory().ticks_of(t, k_slide_out).size() != ticks; }, 1000));
    EXPECT_TRUE(same_rect(window_rect(bench.toaster(t).GetHwnd()), shown));
  }
}

TEST(ToasterShowTest, AFullScreenApplicationPutsAToasterThatRespectsItAtTheBottomOfTheZOrder) {
  struct z_case {
    int notification_state;
    bool respect;
    bool at_bottom;
  };
  const z_case cases[] = {
      {3, true, true},    // a Direct3D application runs full screen
      {3, false, false},  // the toaster does not care
      {5, true, false},   // nothing runs full screen
  };
  for (const z_case& z : cases) {
    SCOPED_TRACE(testing::Message() << "state " << z.notification_state << ", respect " << z.respect);
    toaster_bench bench(k_taskbars[0], z.notification_state);
    CWnd other;
    ASSERT_TRUE(
        other.CreateEx(0, nullptr, L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr, nullptr));
    ToasterParams p = bench.params();
    p.respect_full_screen = z.respect;
    const std::size_t logged_before = plx::log::testing::calls_snapshot().size();
    const std::size_t t = bench.show(p);
    const HWND window = bench.toaster(t).GetHwnd();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, !z.at_bottom);
    EXPECT_EQ(GetWindow(window, GW_HWNDNEXT) == nullptr, z.at_bottom);
    HWND below = GetWindow(other.m_hWnd, GW_HWNDNEXT);
    while (below && below != window) below = GetWindow(below, GW_HWNDNEXT);
    EXPECT_EQ(below == window, z.at_bottom) << "below the other program's window";
    const std::string line = std::string("Showing Toaster : FullscreenApp: ") + (z.at_bottom ? "True " : "False ");
    const auto calls = plx::log::testing::calls_snapshot();
    const bool found =
        std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(logged_before), calls.end(),
                    [&](const auto& call) { return call.text == line && call.level == plx::log::level::info; });
    EXPECT_TRUE(found) << line;
    other.DestroyWindow();
  }
}

TEST(ToasterShowTest, AResizedToasterStaysAnchoredAtTheTaskbarSideOfItsWindow) {
  for (const taskbar_case& c : k_taskbars) {
    SCOPED_TRACE(std::string(c.edge) + (c.rtl ? " right-to-left" : ""));
    toaster_bench bench(c, 5, {200, 200});
    const std::size_t t = bench.show(bench.params());
    ASSERT_TRUE(bench.wait_for_state(t, ToasterState::Shown));
    const RECT r = window_rect(bench.toaster(t).GetHwnd());
    bench.toaster(t).resize({150, 120});
    RECT resized{};
    const int shrunk = bench.toaster(t).ResizeAnchored(&resized);
    RECT expected{r.right - 150, r.bottom - 120, r.right, r.bottom};
    if (c.placement == TaskBarPlacement::Left) expected = {r.left, r.bottom - 120, r.left + 150, r.bottom};
    if (c.placement == TaskBarPlacement::Top) expected = {r.right - 150, r.top, r.right, r.top + 120};
    EXPECT_TRUE(same_rect(resized, expected)) << text_of(resized);
    EXPECT_EQ(shrunk, vertical(c.placement) ? 80 : 50);
    // The position the next slide starts from is the anchored window's.
    EXPECT_EQ(bench.toaster(t).position().x, expected.left);
    EXPECT_EQ(bench.toaster(t).position().y, expected.top);
  }
}

}  // namespace
