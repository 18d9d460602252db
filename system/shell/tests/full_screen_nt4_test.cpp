// Full-screen detection on a system without monitor functions. Kept in an executable of its own: those
// functions are looked up once per process, so a test on a newer system in the same process would decide
// what this one sees.
#include <gtest/gtest.h>

#include "system/shell/full_screen.h"
#include "system/shell/tests/desktop_description.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::systools::FindFullScreenWindow;
using plx::systools::GetUserNotificationState;
using plx::testing::desktop;
using plx::testing::nth_window;
using plx::testing::rect;
using plx::testing::window;

// Windows NT 4 has no monitor functions: every window is judged against the primary screen.
class FullScreenWithoutMonitors : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(4, 0, 1381); }
};

TEST_F(FullScreenWithoutMonitors, ThePrimaryScreenIsTheReference) {
  plx::platform::set_desktop(desktop({window("Game", rect(1920, 0, 3840, 1080))}));
  EXPECT_EQ(FindFullScreenWindow(), nullptr);
  plx::platform::set_desktop(desktop({window("Game", rect(0, 0, 1920, 1080))}));
  EXPECT_EQ(FindFullScreenWindow(), nth_window(0));
  // Before Vista there is no notification state: the search decides.
  EXPECT_TRUE(GetUserNotificationState());
}

}  // namespace
