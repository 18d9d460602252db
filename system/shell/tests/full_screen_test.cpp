#include "system/shell/full_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/shell/tests/desktop_description.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::systools::FindFullScreenWindow;
using plx::systools::GetUserNotificationState;
using plx::systools::IsFullScreenWindow;

using plx::testing::desktop;
using plx::testing::nth_window;
using plx::testing::rect;
using plx::testing::window;

bool full_screen(std::size_t n) {
  const HWND w = nth_window(n);
  return IsFullScreenWindow(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), w);
}

class FullScreen : public plx::testing::machine_test {};

TEST_F(FullScreen, AWindowIsFullScreenWhenItCoversItsMonitorAsTheForegroundProgram) {
  Json::Value maximised = window("Player", rect(-8, -8, 1928, 1088), WS_OVERLAPPEDWINDOW | WS_MAXIMIZE);
  maximised["client"] = rect(0, 0, 1920, 1080);
  Json::Value captioned = window("Editor", rect(-8, -8, 1928, 1088), WS_OVERLAPPEDWINDOW | WS_MAXIMIZE);
  captioned["client"] = rect(0, 23, 1920, 1080);
  Json::Value same_thread = window("Game", rect(0, 0, 1920, 1080));
  same_thread["thread"] = 77;
  Json::Value owner = window("Game", rect(0, 0, 1920, 1080));
  Json::Value dialog = window("#32770", rect(800, 400, 1100, 600));
  dialog["owner"] = 0;
  Json::Value fitting_region = window("Shaped", rect(0, 0, 1920, 1080));
  fitting_region["region"] = rect(0, 0, 1920, 1080);
  Json::Value small_region = fitting_region;
  small_region["region"] = rect(0, 0, 800, 600);
  Json::Value foreground = window("Foreground", rect(10, 10, 20, 20));
  foreground["thread"] = 77;

  struct row {
    const char* what;
    std::vector<Json::Value> windows;
    int foreground;
    bool expected;
  };
  const row rows[] = {
      {"a maximised frame whose client area covers the monitor", {maximised}, 0, true},
      {"a maximised frame whose caption is on the monitor", {captioned}, 0, false},
      {"a borderless window over the whole monitor", {window("Game", rect(0, 0, 1920, 1080))}, 0, true},
      {"a borderless window larger than the monitor", {window("Game", rect(-5, -5, 1930, 1090))}, 0, true},
      {"a borderless window over part of the monitor", {window("Game", rect(0, 0, 1920, 1000))}, 0, false},
      {"not the foreground program", {window("Game", rect(0, 0, 1920, 1080)), window("Other", rect(0, 0, 5, 5))},
       1, false},
      {"another window of the foreground's thread", {same_thread, foreground}, 1, true},
      {"the owner of the foreground window", {owner, dialog}, 1, true},
      {"nothing is in the foreground", {window("Game", rect(0, 0, 1920, 1080))}, -1, false},
      {"the shell's desktop", {window("Progman", rect(0, 0, 1920, 1080))}, 0, false},
      {"the shell's wallpaper worker", {window("workerw", rect(0, 0, 1920, 1080))}, 0, false},
      {"the shell's list view", {window("SysListView32", rect(0, 0, 1920, 1080))}, 0, false},
      {"a region as large as the monitor", {fitting_region}, 0, true},
      {"a smaller region", {small_region}, 0, false},
      {"a window covering the second monitor", {window("Game", rect(1920, 0, 3840, 1080))}, 0, true},
  };
  for (const row& r : rows) {
    plx::platform::set_desktop(desktop(r.windows, r.foreground));
    EXPECT_EQ(full_screen(0), r.expected) << r.what;
  }
  EXPECT_FALSE(IsFullScreenWindow(nullptr, GetDesktopWindow()));
  // Without a monitor the primary screen is the reference.
  plx::platform::set_desktop(desktop({window("Game", rect(1920, 0, 3840, 1080))}));
  EXPECT_FALSE(IsFullScreenWindow(nullptr, nth_window(0)));
}

TEST_F(FullScreen, TheSearchTakesTheTopmostVisibleFullScreenWindowAndKeepsItWhileItStaysSo) {
  Json::Value hidden = window("Game", rect(0, 0, 1920, 1080));
  hidden["visible"] = false;
  hidden["thread"] = 5;
  Json::Value covering = window("Game", rect(0, 0, 1920, 1080));
  covering["thread"] = 5;
  plx::platform::set_desktop(desktop({window("Small", rect(0, 0, 10, 10)), hidden, covering}, 2));
  EXPECT_EQ(FindFullScreenWindow(), nth_window(2));

  // A window above it now qualifies too (a fresh search would take that one); the one found before still does
  // and is kept.
  Json::Value first = window("Game", rect(0, 0, 1920, 1080));
  first["thread"] = 5;
  plx::platform::set_desktop(desktop({first, window("Small", rect(0, 0, 9, 9)), covering}, 2));
  EXPECT_EQ(FindFullScreenWindow(), nth_window(2));

  // Moved to cover the other monitor it is no longer the window found: the search starts again from the top.
  Json::Value moved = window("Game", rect(1920, 0, 3840, 1080));
  moved["thread"] = 5;
  plx::platform::set_desktop(desktop({first, window("Small", rect(0, 0, 9, 9)), moved}, 2));
  EXPECT_TRUE(IsFullScreenWindow(MonitorFromWindow(nth_window(2), MONITOR_DEFAULTTONEAREST), nth_window(2)));
  EXPECT_EQ(FindFullScreenWindow(), nth_window(0));

  // Once it is hidden the search starts again from the top.
  plx::platform::set_desktop(desktop({first, window("Small", rect(0, 0, 9, 9)), hidden}, 0));
  EXPECT_EQ(FindFullScreenWindow(), nth_window(0));
  plx::platform::set_desktop(desktop({window("Small", rect(0, 0, 9, 9))}));
  EXPECT_EQ(FindFullScreenWindow(), nullptr);
}

TEST_F(FullScreen, TheUserIsBusyInTheBusyStatesAndWithoutAStateWhenAWindowIsFullScreen) {
  struct row {
    int state;
    bool with_full_screen_window;
    bool expected;
  };
  const row rows[] = {
      {QUNS_NOT_PRESENT, true, false},        {QUNS_BUSY, false, true},
      {QUNS_RUNNING_D3D_FULL_SCREEN, false, true}, {QUNS_PRESENTATION_MODE, false, true},
      {QUNS_ACCEPTS_NOTIFICATIONS, true, false}, {QUNS_QUIET_TIME, true, false},
      {QUNS_APP, true, false},                {0, true, true},
      {0, false, false},
  };
  for (const row& r : rows) {
    Json::Value d = desktop({window("Game", rect(0, 0, r.with_full_screen_window ? 1920 : 900, 1080))});
    d["notification_state"] = r.state;
    plx::platform::set_desktop(d);
    EXPECT_EQ(GetUserNotificationState(), r.expected) << r.state << " " << r.with_full_screen_window;
  }
}

}  // namespace
