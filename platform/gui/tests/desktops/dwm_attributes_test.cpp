// The window manager's corner preference: kept per window on Windows 11, set and read back; refused for other
// attributes, bad arguments, other windows and before build 22000.
#include <gtest/gtest.h>

#include "platform/gui/desktops/dwm_attributes.h"
#include "platform/gui/tests/window_test_support.h"

namespace {

using namespace plx::testing;

// Runs on build 22000, the lowest one that has the preference, so these tests sit right on the
// version boundary.
class DwmAttributes : public window_test {
 protected:
  plx::platform::machine_profile profile() const override { return windows_version(10, 0, 22000); }
};

// The start value 0xFFFF is no DWMWCP value, so a read that answers S_OK without writing still
// fails the caller's comparison.
DWORD corner_of(HWND window) {
  DWORD value = 0xFFFF;
  EXPECT_EQ(DwmGetWindowAttribute(window, DWMWA_WINDOW_CORNER_PREFERENCE, &value, sizeof(value)), S_OK);
  return value;
}

TEST_F(DwmAttributes, TheCornerPreferenceIsKeptPerWindow) {
  const HWND a = make_window();
  const HWND b = make_window();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(corner_of(a), DWMWCP_DEFAULT);
  const DWORD round = DWMWCP_ROUND;
  EXPECT_EQ(DwmSetWindowAttribute(a, DWMWA_WINDOW_CORNER_PREFERENCE, &round, sizeof(round)), S_OK);
  EXPECT_EQ(corner_of(a), DWMWCP_ROUND);
  EXPECT_EQ(corner_of(b), DWMWCP_DEFAULT) << "another window keeps its own";
  const DWORD small = DWMWCP_ROUNDSMALL;
  EXPECT_EQ(DwmSetWindowAttribute(a, DWMWA_WINDOW_CORNER_PREFERENCE, &small, sizeof(small)), S_OK);
  EXPECT_EQ(corner_of(a), DWMWCP_ROUNDSMALL);
  DestroyWindow(a);
  // The value and size are valid here, so E_HANDLE can come only from the destroyed window.
  EXPECT_EQ(DwmSetWindowAttribute(a, DWMWA_WINDOW_CORNER_PREFERENCE, &round, sizeof(round)), E_HANDLE);
  DestroyWindow(b);
}

TEST_F(DwmAttributes, RefusesWhatItDoesNotKeep) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  const DWORD round = DWMWCP_ROUND, beyond = DWMWCP_ROUNDSMALL + 1;
  // Each row breaks one argument of an otherwise valid call, so the expected answer belongs to
  // that argument alone.
  const struct {
    const char* what;
    HWND window;
    DWORD attribute;
    const DWORD* value;
    DWORD size;
    HRESULT answer;
  } rows[] = {
      {"no window", nullptr, DWMWA_WINDOW_CORNER_PREFERENCE, &round, sizeof(DWORD), E_HANDLE},
      {"another attribute", w, 2, &round, sizeof(DWORD), E_INVALIDARG},
      {"a short value", w, DWMWA_WINDOW_CORNER_PREFERENCE, &round, 2, E_INVALIDARG},
      {"no value", w, DWMWA_WINDOW_CORNER_PREFERENCE, nullptr, sizeof(DWORD), E_INVALIDARG},
      {"an unknown preference", w, DWMWA_WINDOW_CORNER_PREFERENCE, &beyond, sizeof(DWORD), E_INVALIDARG},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(DwmSetWindowAttribute(r.window, r.attribute, r.value, r.size), r.answer);
    // Reading takes no preference in, so the row with the unknown value (3 + 1 = 4) would be a
    // valid read and is left out. The null row passes null for the output as well.
    if (r.value != &beyond) {
      DWORD out = 0;
      EXPECT_EQ(DwmGetWindowAttribute(r.window, r.attribute, r.value ? &out : nullptr, r.size), r.answer);
    }
  }
  EXPECT_EQ(corner_of(w), DWMWCP_DEFAULT) << "nothing refused was kept";
  DestroyWindow(w);
}

class DwmAttributesBeforeWindows11 : public window_test {
 protected:
  plx::platform::machine_profile profile() const override { return windows_version(10, 0, 19045); }
};

TEST_F(DwmAttributesBeforeWindows11, TheCornerPreferenceIsUnknown) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  // A valid preference goes in, so the refusal of the write comes from the build and not from the
  // value.
  DWORD value = DWMWCP_ROUND;
  EXPECT_EQ(DwmSetWindowAttribute(w, DWMWA_WINDOW_CORNER_PREFERENCE, &value, sizeof(value)), E_INVALIDARG);
  EXPECT_EQ(DwmGetWindowAttribute(w, DWMWA_WINDOW_CORNER_PREFERENCE, &value, sizeof(value)), E_INVALIDARG);
  DestroyWindow(w);
}

}  // namespace
