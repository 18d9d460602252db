// The display's DPI, the work area and the taskbar, the monitors under rectangles and points, the system
// settings and the switch that changes the display, each case on a fresh machine.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/gui/display/display_settings.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/desktops/window_session.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/modules/modules.h"
#include "tests/support/gui_thread.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::machine_profile;
using plx::testing::temp_machine;

// Builds one entry of the profile's `desktop.monitors` list, an array in the order left, top,
// right, bottom. Right and bottom are exclusive, so a second monitor beside `rect(0, 0, 1920,
// 1080)` starts at 1920.
Json::Value rect(int l, int t, int r, int b) {
  Json::Value v;
  for (int n : {l, t, r, b}) v.append(n);
  return v;
}

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Goes only into failure messages, where gtest would otherwise print a RECT as raw bytes.
std::string text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// A 1366 x 768 screen; `taskbar` as the profile's desktop.taskbar (absent: the default one).
machine_profile small_screen(const Json::Value* taskbar) {
  machine_profile p;
  p.document["display"]["width"] = 1366;
  p.document["display"]["height"] = 768;
  // A null pointer leaves the key out, which gives the default taskbar. A pointer to a JSON null
  // is not a null pointer, so it stores the key with a null value, and that means no taskbar at
  // all. The two cases must stay distinct.
  if (taskbar) p.document["desktop"]["taskbar"] = *taskbar;
  return p;
}

// `size` is the bar's thickness measured from its edge: a height for top and bottom, a width for
// left and right. On the 1366 x 768 screen, 62 at the right starts the bar at 1366 - 62 = 1304.
Json::Value bar(const char* edge, int size, bool auto_hide, bool rtl) {
  Json::Value b;
  b["edge"] = edge;
  b["size"] = size;
  b["auto_hide"] = auto_hide;
  b["rtl"] = rtl;
  return b;
}

// Asks four sources about one taskbar: the work area setting, the monitor's record, the shell's
// message and the tray window itself. All of them must agree with the row.
TEST(DisplaySettings, TheTaskbarShapesTheWorkAreaAndAnswersTheShell) {
  struct row {
    const char* what;
    std::optional<Json::Value> taskbar;  // nullopt: the profile names none
    RECT work;
    bool has_taskbar;
    UINT edge;
    // Where the bar is when shown. An auto-hidden bar still reports this rectangle, 768 - 40 = 728
    // down to 768, although its `work` is the whole screen because it reserves no space.
    RECT bar_rect;
    bool rtl;
  };
  const RECT screen{0, 0, 1366, 768};
  const std::vector<row> rows = {
      {"the default", std::nullopt, {0, 0, 1366, 728}, true, ABE_BOTTOM, {0, 728, 1366, 768}, false},
      {"bottom", bar("bottom", 48, false, false), {0, 0, 1366, 720}, true, ABE_BOTTOM, {0, 720, 1366, 768}, false},
      {"top", bar("top", 30, false, false), {0, 30, 1366, 768}, true, ABE_TOP, {0, 0, 1366, 30}, false},
      {"left", bar("left", 62, false, true), {62, 0, 1366, 768}, true, ABE_LEFT, {0, 0, 62, 768}, true},
      {"right", bar("right", 62, false, true), {0, 0, 1304, 768}, true, ABE_RIGHT, {1304, 0, 1366, 768}, true},
      {"auto-hidden", bar("bottom", 40, true, false), screen, true, ABE_BOTTOM, {0, 728, 1366, 768}, false},
      {"none", Json::Value(Json::nullValue), screen, false, 0, {}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Declared inside the loop so that each row gets its own machine, which lasts until the end of
    // that iteration. The pointer is null only for the row without a taskbar value; the "none" row
    // passes a pointer to a JSON null.
    const temp_machine machine(small_screen(r.taskbar ? &*r.taskbar : nullptr));

    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_TRUE(same(work, r.work)) << text(work);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // The point (5, 5) lies under the bar in the top and left rows and still finds the monitor,
    // because the lookup goes by the whole monitor rectangle and not by the work area.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_TRUE(same(info.rcWork, r.work)) << text(info.rcWork);
    EXPECT_TRUE(same(info.rcMonitor, screen));

    // As a 32-bit caller asks: the record's size 36 and its edge preset to -1.
    APPBARDATA data{};
    data.cbSize = k_appbar_data_size_32;
    data.uEdge = static_cast<UINT>(-1);
    // The preset edge of -1 is none of the four real edges, so an answered call must overwrite it
    // and a refused one must leave it visible.
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &data), r.has_taskbar ? TRUE : FALSE);
    const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!r.has_taskbar) {
      EXPECT_EQ(data.uEdge, static_cast<UINT>(-1)) << "a failed call changes nothing";
      EXPECT_EQ(tray, nullptr);
      continue;
    }
    EXPECT_EQ(data.uEdge, r.edge);
    EXPECT_TRUE(same(data.rc, r.bar_rect)) << text(data.rc);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(data.hWnd, tray);
    RECT tray_rect{};
    ASSERT_TRUE(GetWindowRect(tray, &tray_rect));
    EXPECT_TRUE(same(tray_rect, r.bar_rect)) << text(tray_rect);
    // The bar's direction shows only in the tray window's extended style; the shell's record has
    // no field for it.
    EXPECT_EQ((GetWindowLongW(tray, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, r.rtl);
    EXPECT_TRUE(IsWindowVisible(tray));
    // With MONITOR_DEFAULTTONULL the window side gets no fallback, so the handles match only if
    // the tray really lies on a monitor and the reported rectangle leads to the same one.
    EXPECT_EQ(MonitorFromRect(&data.rc, MONITOR_DEFAULTTOPRIMARY), MonitorFromWindow(tray, MONITOR_DEFAULTTONULL));
  }
}

// The profile's faults of the shell's answer: an edge of its own over a taskbar that stays where it is, and a
// failing query with its last error, the record untouched.
TEST(DisplaySettings, TheShellsTaskbarAnswerCanNameAnotherEdgeOrFail) {
  struct row {
    const char* what;
    const char* key;
    unsigned value;
    // What SHAppBarMessage returns. The rectangle check below also uses it to choose between the
    // bar's real place and an untouched, zeroed record.
    UINT_PTR answer;
    UINT edge;
    DWORD error;
  };
  const std::vector<row> rows = {
      {"an edge outside the four", "shell_edge", 7, TRUE, 7, ERROR_SUCCESS},
      {"another valid edge", "shell_edge", ABE_RIGHT, TRUE, ABE_RIGHT, ERROR_SUCCESS},
      {"a failing query", "query_error", ERROR_ACCESS_DENIED, FALSE, static_cast<UINT>(-1), ERROR_ACCESS_DENIED},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    Json::Value taskbar = bar("bottom", 40, false, false);
    // Adds one fault key to an otherwise ordinary bottom bar of 40 pixels, so whatever differs
    // from the plain answer comes from that key alone.
    taskbar[r.key] = r.value;
    const temp_machine machine(small_screen(&taskbar));
    APPBARDATA data{};
    data.cbSize = k_appbar_data_size_32;
    data.uEdge = static_cast<UINT>(-1);
    // Cleared first because the successful rows expect ERROR_SUCCESS afterwards; an error left by
    // an earlier call would otherwise show through.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &data), r.answer);
    EXPECT_EQ(GetLastError(), r.error);
    EXPECT_EQ(data.uEdge, r.edge);
    const RECT expected_rect = r.answer ? RECT{0, 728, 1366, 768} : RECT{};
    EXPECT_TRUE(same(data.rc, expected_rect)) << text(data.rc);
    RECT work{};
    // Even when the shell's query fails or names the right edge, the work area still ends at 768 -
    // 40 = 728. The faults change the shell's answer and not the layout.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_TRUE(same(work, RECT{0, 0, 1366, 728})) << "the taskbar stays at the bottom: " << text(work);
  }
}

TEST(DisplaySettings, TheShellIgnoresOtherMessagesAndShortRecords) {
  const temp_machine machine;
  APPBARDATA data{};
  // One byte less than the smallest record accepted here, so 35 instead of 36. The edge 9 is a
  // marker that must survive every refused call in this case.
  data.cbSize = k_appbar_data_size_32 - 1;
  data.uEdge = 9;
  EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &data), 0u);
  EXPECT_EQ(data.uEdge, 9u);
  // The size is now valid, which leaves the unknown message as the only reason for the refusal.
  data.cbSize = sizeof(data);
  EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS + 1, &data), 0u);
  EXPECT_EQ(data.uEdge, 9u);
  EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, nullptr), 0u);
}

// The DPI the screen's context and GetDpiForSystem answer; the export only from Windows 10 1607 on.
TEST(DisplaySettings, TheSystemDpiIsTheProfilesAndItsExportFollowsTheVersion) {
  struct row {
    const char* what;
    DWORD major, minor, build;
    // When this is 0 the key is left out of the profile, and the answer must fall back to 96.
    int dpi;  // 0: the profile names none
    UINT expected;
    // Build 14393 is version 1607, the first to export the function, so 10586 lies just before the
    // boundary. The screen context must report the DPI on both sides of it.
    bool exported;
  };
  const std::vector<row> rows = {
      {"default", 10, 0, 19045, 0, 96, true},   {"120 DPI", 10, 0, 19045, 120, 120, true},
      {"144 DPI", 10, 0, 14393, 144, 144, true}, {"before 1607", 10, 0, 10586, 120, 120, false},
      {"Windows 8.1", 6, 3, 9600, 144, 144, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    machine_profile p = plx::testing::windows_version(r.major, r.minor, r.build);
    if (r.dpi) p.document["display"]["dpi"] = r.dpi;
    const temp_machine machine(p);
    const HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), static_cast<int>(r.expected));
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), static_cast<int>(r.expected));
    ReleaseDC(nullptr, screen);
    // The lookup goes by name, as a program does that must also start on older systems. When the
    // export is found it must be the very function linked here, so both ways of calling give one
    // answer.
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem");
    EXPECT_EQ(found != nullptr, r.exported);
    if (found) {
      EXPECT_EQ(reinterpret_cast<const void*>(found), reinterpret_cast<const void*>(&GetDpiForSystem));
      EXPECT_EQ(GetDpiForSystem(), r.expected);
    }
  }
}

TEST(DisplaySettings, TheScreenReaderFlagIsTheProfiles) {
  for (const bool reader : {false, true}) {
    machine_profile p;
    p.document["accessibility"]["screen_reader"] = reader;
    const temp_machine machine(p);
    // 7 is neither TRUE nor FALSE, so the check passes only if the call has really written the
    // answer.
    BOOL answer = 7;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENREADER, 0, &answer, 0));
    EXPECT_EQ(answer, reader ? TRUE : FALSE);
  }
  // This machine lasts to the end of the test, so the two refused calls below run on it as well:
  // one with no place to write the work area, one with an unknown action.
  const temp_machine machine;
  BOOL answer = 7;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENREADER, 0, &answer, 0));
  EXPECT_EQ(answer, FALSE) << "no screen reader unless the profile says so";
  SetLastError(0);
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SystemParametersInfoW(0xFFFF, 0, &answer, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The station's name decides, and the session number matters only when no name is given: session 1
// then counts as the console and session 2 as remote. A named console is local even in session 3,
// and its letter case does not matter.
TEST(DisplaySettings, ARemoteSessionIsOneWhoseStationIsNotTheConsole) {
  struct row {
    const char* station;  // nullptr: the station by default
    DWORD session;
    int expected;
  };
  const std::vector<row> rows = {
      {nullptr, 1, 0}, {"Console", 1, 0}, {nullptr, 2, 1}, {"RDP-Tcp#0", 1, 1}, {"console", 3, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.station ? r.station : "(default)") + " in session " + std::to_string(r.session));
    machine_profile p;
    // The machine's session and the entry appended below carry the same id, so the entry describes
    // the session the query is made from.
    p.session_id = r.session;
    Json::Value s;
    s["id"] = r.session;
    s["user"] = "tester";
    if (r.station) s["station"] = r.station;
    p.document["sessions"].append(s);
    const temp_machine machine(p);
    EXPECT_EQ(GetSystemMetrics(SM_REMOTESESSION), r.expected);
  }
}

TEST(DisplaySettings, RectanglesAndPointsFindTheirMonitor) {
  machine_profile p;
  p.document["desktop"]["monitors"].append(rect(0, 0, 1920, 1080));
  p.document["desktop"]["monitors"].append(rect(1920, 0, 3840, 1080));
  const temp_machine machine(p);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // Without a fallback, a handle comes back only if the point lies on a monitor. The rows below
  // compare against these two handles, so both are first tied to their rectangles with ASSERT
  // checks.
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(GetMonitorInfoW(primary, &info));
  ASSERT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  const HMONITOR second = MonitorFromPoint(POINT{1920, 0}, MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(GetMonitorInfoW(second, &info));
  ASSERT_TRUE(same(info.rcMonitor, RECT{1920, 0, 3840, 1080}));

  struct row {
    const char* what;
    RECT r;
    DWORD flags;
    HMONITOR expected;
  };
  // The larger overlap wins. From 1800 to 2100, 120 columns lie on the first monitor and 180 on
  // the second; from 1700 to 2000 it is 220 against 80. The flags matter only when nothing
  // overlaps, as with an empty rectangle.
  const std::vector<row> rows = {
      {"mostly on the second", {1800, 0, 2100, 100}, MONITOR_DEFAULTTONULL, second},
      {"mostly on the first", {1700, 0, 2000, 100}, MONITOR_DEFAULTTONULL, primary},
      {"empty, defaulting to none", {0, 0, 0, 0}, MONITOR_DEFAULTTONULL, nullptr},
      {"empty, defaulting to the primary", {0, 0, 0, 0}, MONITOR_DEFAULTTOPRIMARY, primary},
      {"beyond the second, nearest", {4000, 500, 4100, 600}, MONITOR_DEFAULTTONEAREST, second},
      {"beyond the second, primary", {4000, 500, 4100, 600}, MONITOR_DEFAULTTOPRIMARY, primary},
      {"above the first, nearest", {100, -300, 200, -200}, MONITOR_DEFAULTTONEAREST, primary},
  };
  for (const row& r : rows) {
    EXPECT_EQ(MonitorFromRect(&r.r, r.flags), r.expected) << r.what;
  }
  // Column 1920 belonged to the second monitor above, while 3840 belongs to none: left edges are
  // inside and right edges outside, so adjacent monitors never share a point.
  EXPECT_EQ(MonitorFromPoint(POINT{3840, 0}, MONITOR_DEFAULTTONULL), nullptr) << "the right edge lies outside";
  EXPECT_EQ(MonitorFromPoint(POINT{3840, 0}, MONITOR_DEFAULTTONEAREST), second);
  EXPECT_EQ(MonitorFromRect(nullptr, MONITOR_DEFAULTTOPRIMARY), nullptr);

  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(user32, "MonitorFromRect")),
            reinterpret_cast<const void*>(&MonitorFromRect));
  EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(user32, "MonitorFromPoint")),
            reinterpret_cast<const void*>(&MonitorFromPoint));
}

class DisplayChange : public plx::testing::window_test {};

// The switch changes what every display query answers and tells this process's top-level windows, on their
// own threads, and no child.
TEST_F(DisplayChange, TheSwitchChangesTheDisplayAndTellsTopLevelWindows) {
  // A window belongs to the thread that creates it, so both are made inside `gui.run`. That lets
  // the test tell delivery on the owner's thread from delivery on its own.
  plx::testing::gui_thread gui;
  HWND top = nullptr, child = nullptr;
  ASSERT_TRUE(gui.run([&] {
    top = plx::testing::make_window(WS_OVERLAPPEDWINDOW);
    // The child uses the recorder class too, so a message sent to it by mistake would be recorded
    // and break the count of one below.
    child = CreateWindowExW(0, plx::testing::recorder_class(), L"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr,
                            nullptr);
  }));
  ASSERT_NE(top, nullptr);
  ASSERT_NE(child, nullptr);
  // Creating the windows records messages of its own; dropping them leaves only what the switch
  // causes.
  plx::testing::forget_received();

  Json::Value display;
  display["width"] = 1280;
  display["height"] = 800;
  display["bits_per_pixel"] = 16;
  display["dpi"] = 120;
  plx::platform::set_display(display);

  // Read straight after the switch without waiting, so `set_display` has to deliver the message
  // before it returns.
  const std::vector<plx::testing::recorded_message> got = plx::testing::received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].window, top);
  EXPECT_EQ(got[0].message, WM_DISPLAYCHANGE);
  EXPECT_EQ(got[0].wparam, 16u);
  // WM_DISPLAYCHANGE packs the width into the low word and the height into the high word, and
  // carries the colour depth in `wparam`.
  EXPECT_EQ(got[0].lparam, static_cast<LPARAM>((800 << 16) | 1280));
  EXPECT_EQ(got[0].thread, gui.id());

  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The default bar of 40 pixels moves with the new bottom edge: 800 - 40 = 760. The tray window
  // below must have moved to the same place.
  EXPECT_TRUE(same(work, RECT{0, 0, 1280, 760})) << text(work);
  const HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1280);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 120);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(GetDpiForSystem(), 120u);
  RECT tray{};
  ASSERT_TRUE(GetWindowRect(FindWindowW(L"Shell_TrayWnd", nullptr), &tray));
  EXPECT_TRUE(same(tray, RECT{0, 760, 1280, 800})) << text(tray);

  // Only the owning thread may destroy a window, so this runs on the GUI thread too. The child
  // goes with its parent.
  ASSERT_TRUE(gui.run([&] { DestroyWindow(top); }));
}

}  // namespace
