// Where the progress window shows: the toaster kinds slide in from beside the taskbar, on each of its four
// edges, and come to rest against it showing the hub's percent; the nag kind stands centred and never
// slides, and its close takes the window away at once where the toaster slides out first; the finishing
// run that hides its progress closes the toaster from its copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gui/inspection/window_pictures.h"
#include "ui/setup/tests/toaster/progress_toaster_fixture.h"

namespace {

using plx::common_ui::popups::ToasterState;
using plx::setup_testing::k_taskbar_edges;
using plx::setup_testing::progress_toaster_test;
using plx::setup_testing::taskbar_edge;

std::string text_of(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
}

// The rectangle lies wholly beyond the work area's edge on the taskbar's side (where the slide starts).
bool beyond_edge(const RECT& r, const taskbar_edge& t) {
  const std::string edge = t.edge;
  if (edge == "bottom") return r.top >= t.work.bottom;
  if (edge == "top") return r.bottom <= t.work.top;
  if (edge == "left") return r.right <= t.work.left;
  return r.left >= t.work.right;
}

// The rectangle rests against the taskbar, in the work area's corner where toasters stack.
bool against_taskbar(const RECT& r, const taskbar_edge& t) {
  const std::string edge = t.edge;
  if (edge == "bottom") return r.bottom == t.work.bottom && r.right == t.work.right;
  if (edge == "top") return r.top == t.work.top && r.right == t.work.right;
  if (edge == "left") return r.left == t.work.left && r.bottom == t.work.bottom;
  return r.right == t.work.right && r.bottom == t.work.bottom;
}

class ProgressWndShowTest : public progress_toaster_test {};

class ProgressWndSlideTest : public progress_toaster_test, public testing::WithParamInterface<taskbar_edge> {
 protected:
  const char* edge() const override { return GetParam().edge; }
};

TEST_P(ProgressWndSlideTest, TheToasterSlidesInBesideTheTaskbarAndShowsThePercent) {
  const taskbar_edge& t = GetParam();
  ProgressWnd& toaster = show_toaster();
  const HWND window = handle(toaster);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(beyond_edge(start_rect, t)) << text_of(start_rect);
  EXPECT_TRUE(eventually([&] { return toaster_state(toaster) == ToasterState::Shown; }));
  const RECT shown = rect_of(window);
  EXPECT_TRUE(against_taskbar(shown, t)) << text_of(shown);
  EXPECT_GT(shown.right - shown.left, 0);
  EXPECT_GT(shown.bottom - shown.top, 0);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(attribute(toaster, L"body", "progress_type"), L"toaster");

  hub->SetPosition0(45, 0);
  EXPECT_TRUE(eventually([&] { return text(toaster, L"percent") == L"45%"; })) << text(toaster, L"percent");
  EXPECT_EQ(control_value(toaster, L"progress"), 45.0);
  // The toaster keeps its place: its display time never ends it.
  EXPECT_EQ(toaster_state(toaster), ToasterState::Shown);
  EXPECT_TRUE(against_taskbar(rect_of(window), t));

  // Its picture, for a person to look at (kept in $PLX_KEEP_SETUP_PICTURES when set).
  plx::platform::picture p;
  ASSERT_EQ(plx::platform::window_picture(window, p), plx::platform::picture_status::ok);
  EXPECT_EQ(p.width, shown.right - shown.left);
  EXPECT_EQ(p.height, shown.bottom - shown.top);
  const std::filesystem::path file = machine().root() / (std::string("toaster-") + t.edge + ".png");
  EXPECT_TRUE(plx::platform::write_png(p, file));
  if (const char* keep = std::getenv("PLX_KEEP_SETUP_PICTURES"))
    std::filesystem::copy_file(file, std::filesystem::path(keep) / file.filename(),
                               std::filesystem::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(Edges, ProgressWndSlideTest, testing::ValuesIn(k_taskbar_edges),
                         [](const testing::TestParamInfo<taskbar_edge>& info) { return std::string(info.param.edge); });

TEST_F(ProgressWndShowTest, TheNagWindowStandsCentredAndItsCloseTakesItAwayAtOnce) {
  storage.progress_type = ProgressWnd::kNagKind;
  ProgressWnd& nag = show_toaster();
  const HWND window = handle(nag);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(attribute(nag, L"body", "progress_type"), L"nag");
  const RECT placed = rect_of(window);
  EXPECT_TRUE(IsWindowVisible(window));
  // Centred in the work area above the taskbar (it has no parent), to the pixel that halving leaves.
  EXPECT_LE(std::abs((placed.left + placed.right) / 2 - 512), 1) << text_of(placed);
  EXPECT_LE(std::abs((placed.top + placed.bottom) / 2 - 364), 1) << text_of(placed);
  // It stays: copies run, the window does not move and never starts a slide.
  hub->SetPosition0(30, 0);
  EXPECT_TRUE(eventually([&] { return text(nag, L"percent") == L"30%"; }));
  EXPECT_EQ(toaster_state(nag), ToasterState::Idle);
  const RECT later = rect_of(window);
  EXPECT_TRUE(later.left == placed.left && later.top == placed.top) << text_of(later);

  // Closing posts WM_CLOSE: in the same GUI turn nothing has moved, and the next turns destroy the window.
  RECT after_close{};
  gui([&] {
    nag.CloseToaster();
    after_close = rect_of(window);
  });
  EXPECT_TRUE(after_close.left == placed.left && after_close.top == placed.top) << text_of(after_close);
  EXPECT_TRUE(eventually([&] { return !IsWindow(window); }));
  EXPECT_EQ(toaster_state(nag), ToasterState::Idle);
}

TEST_F(ProgressWndShowTest, TheToasterSlidesOutBeforeItCloses) {
  ProgressWnd& toaster = show_toaster();
  const HWND window = handle(toaster);
  ASSERT_TRUE(eventually([&] { return toaster_state(toaster) == ToasterState::Shown; }));
  ToasterState after_close = ToasterState::Idle;
  gui([&] {
    toaster.CloseToaster();
    after_close = toaster.GetState();
  });
  EXPECT_EQ(after_close, ToasterState::SlidingOut);
  EXPECT_TRUE(eventually([&] { return !IsWindow(window); }));
}

TEST_F(ProgressWndShowTest, TheFinishingRunThatHidesItsProgressClosesTheToaster) {
  storage.finishing_stage = 3;
  storage.start_type = 3;
  ProgressWnd& toaster = show_toaster();
  const HWND window = handle(toaster);
  EXPECT_EQ(storage.start_type, 2);
  EXPECT_TRUE(eventually([&] { return !IsWindow(window); }));
}

}  // namespace
