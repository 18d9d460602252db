// The desktop's windows, monitors and notification state as the profile describes them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "tests/support/machine_fixture.h"

namespace {

// Packs four edges as a JSON array in RECT order: left, top, right, bottom. The last two are
// edges, not sizes, so rect(1920, 0, 3840, 1080) is 1920 wide.
Json::Value rect(int l, int t, int r, int b) {
  Json::Value v;
  for (int n : {l, t, r, b}) v.append(n);
  return v;
}

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Two monitors side by side; a captioned window maximised on the second, a dialog it owns (the foreground),
// a hidden tool window and a shaped one.
Json::Value two_monitors() {
  Json::Value d;
  d["monitors"].append(rect(0, 0, 1920, 1080));
  d["monitors"].append(rect(1920, 0, 3840, 1080));
  Json::Value editor, dialog, hidden, shaped;
  editor["class"] = "EditorFrame";
  // Overhangs its monitor by 8 on every side, as a maximised frame does: 1920 - 8 = 1912 and 3840
  // + 8 = 3848. It therefore also covers 8 columns of the first monitor.
  editor["rect"] = rect(1912, -8, 3848, 1088);
  // In screen coordinates, unlike what GetClientRect returns; its top left corner is what
  // ClientToScreen must give for the client point (0, 0).
  editor["client"] = rect(1920, 23, 3840, 1080);
  editor["style"] = static_cast<Json::Int64>(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE);
  editor["thread"] = 900;
  editor["process"] = 4200;
  dialog["class"] = "#32770";
  dialog["rect"] = rect(2500, 400, 2900, 600);
  // An index into the windows array, so 0 is the editor; "foreground" below counts the same way.
  dialog["owner"] = 0;
  dialog["thread"] = 900;
  dialog["style"] = static_cast<Json::Int64>(WS_POPUP | WS_CAPTION);
  // Longer than the 15 characters that the test's buffer can take, so that the copy has to be cut.
  hidden["class"] = "ToolWindowWithAVeryLongClassName";
  hidden["visible"] = false;
  hidden["rect"] = rect(-500, -500, -400, -400);
  shaped["class"] = "Shaped";
  shaped["rect"] = rect(0, 0, 1920, 1080);
  shaped["region"] = rect(0, 0, 800, 600);
  // The order of appending is the z-order and fixes the indices used by "owner" and "foreground",
  // so a window inserted earlier shifts both and every w[n] in the tests.
  for (const Json::Value* w : {&editor, &dialog, &hidden, &shaped}) d["windows"].append(*w);
  d["foreground"] = 1;
  d["notification_state"] = QUNS_RUNNING_D3D_FULL_SCREEN;
  return d;
}

class DesktopTest : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["desktop"] = two_monitors();
    return p;
  }
  std::vector<HWND> windows() const { return plx::testing::enumerated(); }
};

TEST_F(DesktopTest, WindowsAreThoseOfTheProfileInZOrder) {
  const std::vector<HWND> w = windows();
  ASSERT_EQ(w.size(), 4u);
  wchar_t name[16];
  EXPECT_EQ(GetClassNameW(w[0], name, 16), 11);
  EXPECT_STREQ(name, L"EditorFrame");
  EXPECT_EQ(GetClassNameW(w[2], name, 16), 15);  // cut to fit
  EXPECT_STREQ(name, L"ToolWindowWithA");
  // The desktop window's class is "#32769", six characters.
  EXPECT_EQ(GetClassNameW(GetDesktopWindow(), name, 16), 6);

  RECT r{};
  ASSERT_TRUE(GetWindowRect(w[0], &r));
  EXPECT_TRUE(same(r, RECT{1912, -8, 3848, 1088}));
  ASSERT_TRUE(GetClientRect(w[0], &r));
  // Client coordinates start at zero, so only the size is left: 3840 - 1920 = 1920 and 1080 - 23 =
  // 1057.
  EXPECT_TRUE(same(r, RECT{0, 0, 1920, 1057}));
  POINT origin{0, 0};
  ASSERT_TRUE(ClientToScreen(w[0], &origin));
  EXPECT_EQ(origin.x, 1920);
  EXPECT_EQ(origin.y, 23);
  // The profile's style lacks WS_VISIBLE; a window that doesn't say "visible": false counts as
  // visible and gets the bit.
  EXPECT_EQ(GetWindowLongW(w[0], GWL_STYLE), WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_VISIBLE);
  EXPECT_TRUE(IsWindowVisible(w[0]));
  EXPECT_FALSE(IsWindowVisible(w[2]));

  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(w[0], &process), 900u);
  EXPECT_EQ(process, 4200u);
  EXPECT_EQ(GetWindowThreadProcessId(w[1], nullptr), 900u);
  // The hidden window names no thread in the profile, so the test asks only that it isn't given
  // the editor's.
  EXPECT_NE(GetWindowThreadProcessId(w[2], nullptr), 900u);
  EXPECT_EQ(GetForegroundWindow(), w[1]);
  // GetParent gives the owner here because the dialog is a WS_POPUP window; for a child window it
  // would give the parent.
  EXPECT_EQ(GetParent(w[1]), w[0]);
  EXPECT_EQ(GetWindow(w[0], GW_OWNER), nullptr);

  EXPECT_EQ(GetWindowRgnBox(w[3], &r), SIMPLEREGION);
  EXPECT_TRUE(same(r, RECT{0, 0, 800, 600}));
  EXPECT_EQ(GetWindowRgnBox(w[0], &r), ERROR_REGION);

  EXPECT_TRUE(IsWindow(GetDesktopWindow()));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x12345)));
  // Cleared first, so that the code read below must come from the failing call.
  SetLastError(0);
  EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(0x12345), &r));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(DesktopTest, AWindowBelongsToTheMonitorItCoversMost) {
  const std::vector<HWND> w = windows();
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // 4 bytes of size, two RECTs of 16 and 4 bytes of flags.
  ASSERT_EQ(sizeof(info), 40u);
  // The editor touches both monitors, columns 1912 to 1920 of the first and all 1920 of the
  // second; the larger share decides, not the top left corner.
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w[0], MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_TRUE(same(info.rcMonitor, RECT{1920, 0, 3840, 1080}));
  EXPECT_EQ(info.dwFlags, 0u);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w[2], MONITOR_DEFAULTTONEAREST), &info));  // off every screen
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(MonitorFromWindow(w[2], MONITOR_DEFAULTTONULL), nullptr);
  // A size that fits neither MONITORINFO nor its longer form must be refused, even with a valid
  // monitor.
  info.cbSize = 20;
  EXPECT_FALSE(GetMonitorInfoW(MonitorFromWindow(w[0], MONITOR_DEFAULTTONEAREST), &info));

  const HMODULE user32 = GetModuleHandleW(L"USER32.DLL");
  ASSERT_NE(user32, nullptr);
  // A caller that looks the function up by name must reach the same one as a caller linked to it.
  EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(user32, "MonitorFromWindow")),
            reinterpret_cast<const void*>(&MonitorFromWindow));
  EXPECT_NE(GetProcAddress(user32, "GetMonitorInfoW"), nullptr);
}

TEST_F(DesktopTest, TheNotificationStateIsTheDesktopsAndATestCanReplaceTheDesktop) {
  QUERY_USER_NOTIFICATION_STATE state{};
  ASSERT_EQ(SHQueryUserNotificationState(&state), S_OK);
  EXPECT_EQ(state, QUNS_RUNNING_D3D_FULL_SCREEN);

  // An empty object replaces the whole desktop: no key of the old one survives, and each absent
  // key falls back to its default.
  plx::platform::set_desktop(Json::Value(Json::objectValue));
  ASSERT_EQ(SHQueryUserNotificationState(&state), S_OK);
  EXPECT_EQ(state, QUNS_ACCEPTS_NOTIFICATIONS);
  EXPECT_TRUE(windows().empty());
  EXPECT_EQ(GetForegroundWindow(), nullptr);

  Json::Value failing;
  // The enumeration starts at 1, so 0 is no state, and the profile uses it to make the call fail.
  failing["notification_state"] = 0;
  plx::platform::set_desktop(failing);
  EXPECT_EQ(SHQueryUserNotificationState(&state), E_FAIL);
}

TEST(DesktopRects, UnionAndEquality) {
  RECT out{};
  // The third rectangle is 6 high but has equal left and right edges, which is enough to make it
  // empty.
  const RECT a{0, 0, 10, 10}, b{5, -5, 20, 8}, empty{3, 3, 3, 9};
  ASSERT_TRUE(UnionRect(&out, &a, &b));
  // The smaller left and top and the larger right and bottom: 0, -5, 20, 10.
  EXPECT_TRUE(same(out, RECT{0, -5, 20, 10}));
  // An empty source is left out of the union; were it counted, the left edge would be 3 and the
  // bottom 9.
  ASSERT_TRUE(UnionRect(&out, &empty, &b));
  EXPECT_TRUE(same(out, b));
  EXPECT_FALSE(UnionRect(&out, &empty, &empty));
  EXPECT_FALSE(EqualRect(&a, &b));
}

class OldDesktopTest : public plx::testing::machine_test {
 protected:
  // Version 5.1 is Windows XP; Vista is 6.0.
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 1, 2600); }
};

TEST_F(OldDesktopTest, BeforeVistaTheNotificationStateIsUnknown) {
  QUERY_USER_NOTIFICATION_STATE state{};
  EXPECT_EQ(SHQueryUserNotificationState(&state), E_NOTIMPL);
  // The monitor functions are there from Windows 2000 on.
  EXPECT_NE(GetProcAddress(GetModuleHandleW(L"user32.dll"), "MonitorFromWindow"), nullptr);
}

}  // namespace
