// Framework windows: the object meets its window from the first message, a message goes to WindowProc, then
// to the most derived class's map entry, then the base's, then the default procedure; PostNcDestroy follows
// WM_NCDESTROY and may delete the object; a window of another class is subclassed; CenterWindow places over
// the owner or the work area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/tests/window_test_support.h"
#include "platform/mfc/afxwin.h"
#include "tests/support/gui_thread.h"

namespace {

using plx::testing::window_test;

// Points at the fixture's log from SetUp to TearDown. seen() uses it unchecked, even from
// ~CDerivedWnd, so such an object must be gone before TearDown.
std::vector<std::string>* g_seen = nullptr;
void seen(const std::string& what) { g_seen->push_back(what); }

constexpr UINT k_both = WM_APP + 1;    // both maps have an entry
constexpr UINT k_base = WM_APP + 2;    // only the base's map
constexpr UINT k_none = WM_APP + 3;    // no map: the default procedure
constexpr UINT k_command = 40;         // a command the base's map takes for ids 40 to 49

class CBaseWnd : public CWnd {
 protected:
  LRESULT OnBoth(WPARAM w, LPARAM) {
    seen("base.both");
    return static_cast<LRESULT>(w) + 1;
  }
  LRESULT OnBase(WPARAM, LPARAM) {
    seen("base.only");
    return 20;
  }
  void OnRange() { seen("base.command " + std::to_string(LOWORD(AfxGetCurrentMessage()->wParam))); }
  DECLARE_MESSAGE_MAP()
};

// The hand-written entry takes notification code 0 and ids 40 to 49, both ends included. Its cast
// holds because this map is looked up only for a CBaseWnd or a class derived from it.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_MESSAGE(k_both, &CBaseWnd::OnBoth)
ON_MESSAGE(k_base, &CBaseWnd::OnBase)
{WM_COMMAND, 0, k_command, k_command + 9, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {
   static_cast<CBaseWnd*>(t)->OnRange();
   return 0;
 }},
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
 public:
  // lpszClass is null here when the caller names no class, hence the plain "precreate" in the
  // expected logs. WS_CAPTION is added so that the test can see the change in the finished
  // window's style.
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
    seen(cs.lpszClass ? "precreate with a class" : "precreate");
    cs.style |= WS_CAPTION;
    return refuse ? FALSE : CBaseWnd::PreCreateWindow(cs);
  }
  bool refuse = false;
  LRESULT nccreate_answer = TRUE;
  LRESULT create_answer = 0;

 protected:
  // Logs only chosen messages, because the window manager sends others on creation and destruction
  // that would make an exact comparison brittle. WM_DESTROY is left to OnDestroy. The two
  // configured answers return without the base, so that creation is refused at that message.
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_NCCREATE || message == WM_CREATE || message >= WM_APP || message == WM_COMMAND ||
        message == WM_NCDESTROY) {
      seen("windowproc " + std::to_string(message));
    }
    if (message == WM_NCCREATE && nccreate_answer != TRUE) return nccreate_answer;
    if (message == WM_CREATE && create_answer != 0) return create_answer;
    return CBaseWnd::WindowProc(message, wparam, lparam);
  }
  LRESULT OnBoth(WPARAM w, LPARAM l) {
    seen("derived.both");
    return CBaseWnd::OnBoth(w, l) * 100;  // the base sees it only because the derived handler asks
  }
  void OnDestroy() { seen("destroy"); }
  // The object must come from new, and nobody may use the pointer once the window is gone or its
  // creation has failed. The lookup goes by handle_, to show whether the object is still mapped at
  // this point.
  void PostNcDestroy() override {
    seen(FromHandlePermanent(handle_) ? "postncdestroy while mapped" : "postncdestroy");
    delete this;
  }

 public:
  ~CDerivedWnd() override { seen("deleted"); }
  HWND handle_ = nullptr;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_MESSAGE(k_both, &CDerivedWnd::OnBoth)
ON_WM_DESTROY()
END_MESSAGE_MAP()

class cwnd_test : public window_test {
 protected:
  void SetUp() override {
    window_test::SetUp();
    g_seen = &seen_;
  }
  void TearDown() override {
    g_seen = nullptr;
    window_test::TearDown();
  }
  // Empties the log as it hands it over, so each check covers just what happened since the one
  // before.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(seen_);
    return out;
  }
  std::vector<std::string> seen_;
};

TEST_F(cwnd_test, MessagesGoToWindowProcThenTheMostDerivedMapThenTheBaseThenTheDefault) {
  auto* wnd = new CDerivedWnd;
  ASSERT_TRUE(wnd->CreateEx(0, nullptr, L"framework", WS_POPUP, 10, 20, 200, 100, nullptr, nullptr));
  const HWND window = wnd->m_hWnd;
  wnd->handle_ = window;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(window), wnd);
  EXPECT_TRUE(wnd->GetStyle() & static_cast<DWORD>(WS_CAPTION)) << "PreCreateWindow's change was used";
  wchar_t class_name[32] = {};
  GetClassNameW(window, class_name, 32);
  EXPECT_STREQ(class_name, L"AfxWnd");
  // The numbers are WM_NCCREATE (129) and WM_CREATE (1); "precreate" comes first because it runs
  // before there is a window.
  EXPECT_EQ(take(), (std::vector<std::string>{"precreate", "windowproc 129", "windowproc 1"}))
      << "the object meets its window from WM_NCCREATE on";

  // The derived OnBoth calls the base's: 4 + 1 = 5, then 5 * 100 = 500.
  EXPECT_EQ(SendMessageW(window, k_both, 4, 0), 500);
  EXPECT_EQ(SendMessageW(window, k_base, 0, 0), 20);
  EXPECT_EQ(SendMessageW(window, k_none, 0, 0), 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(k_command + 9, 0), 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(k_command + 10, 0), 0);  // outside the range
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(k_command, 1), 0);       // another notification code
  const std::string command = "windowproc " + std::to_string(WM_COMMAND);
  // The last two commands, id 50 and id 40 with code 1, reach WindowProc but match no entry, so
  // each leaves just its "windowproc" line.
  EXPECT_EQ(take(), (std::vector<std::string>{"windowproc " + std::to_string(k_both), "derived.both", "base.both",
                                              "windowproc " + std::to_string(k_base), "base.only",
                                              "windowproc " + std::to_string(k_none), command, "base.command 49",
                                              command, command}));

  // The end: WM_DESTROY's handler, WM_NCDESTROY, then PostNcDestroy once the object is detached, which
  // deletes it.
  ASSERT_TRUE(DestroyWindow(window));
  // wnd is already deleted here, so the checks go by the log and the saved handle. "destroy" has
  // no windowproc line before it because WindowProc does not log WM_DESTROY.
  EXPECT_EQ(take(), (std::vector<std::string>{"destroy", "windowproc " + std::to_string(WM_NCDESTROY),
                                              "postncdestroy", "deleted"}));
  EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(cwnd_test, ACreationRefusedAnywhereEndsTheObjectOnceThroughPostNcDestroy) {
  const std::string nccreate = "windowproc " + std::to_string(WM_NCCREATE);
  const std::string create = "windowproc " + std::to_string(WM_CREATE);
  const std::string ncdestroy = "windowproc " + std::to_string(WM_NCDESTROY);
  struct row {
    const char* what;
    bool refuse;
    LRESULT nccreate_answer;
    LRESULT create_answer;
    std::vector<std::string> expected;
  };
  // How far creation got decides the log. A refusal in PreCreateWindow leaves no window, so no
  // message; FALSE to WM_NCCREATE ends it before WM_CREATE, and WindowProc logs no WM_NCDESTROY;
  // -1 to WM_CREATE comes when the window exists, so it is destroyed with both messages. In each
  // row the object is deleted once.
  const row rows[] = {
      {"PreCreateWindow", true, TRUE, 0, {"precreate", "postncdestroy", "deleted"}},
      {"WM_NCCREATE", false, FALSE, 0, {"precreate", nccreate, "postncdestroy", "deleted"}},
      {"WM_CREATE", false, TRUE, -1, {"precreate", nccreate, create, "destroy", ncdestroy, "postncdestroy", "deleted"}},
  };
  for (const row& r : rows) {
    auto* wnd = new CDerivedWnd;
    wnd->refuse = r.refuse;
    wnd->nccreate_answer = r.nccreate_answer;
    wnd->create_answer = r.create_answer;
    // The object has deleted itself by the time this returns, so wnd must not be used or deleted
    // afterwards.
    EXPECT_FALSE(wnd->CreateEx(0, nullptr, L"refused", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr)) << r.what;
    EXPECT_EQ(take(), r.expected) << r.what;
  }
}

// A framework object over a window of another class: its own procedure still answers what the object leaves.
class CRecorderWnd : public CWnd {
 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_USER) seen("windowproc user");
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

TEST_F(cwnd_test, AWindowOfAnotherClassIsSubclassedAndItsProcedureStaysTheDefault) {
  // It can live on the stack because CRecorderWnd, unlike CDerivedWnd, does not delete itself in
  // PostNcDestroy.
  CRecorderWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, plx::testing::recorder_class(), L"other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  const HWND window = wnd.m_hWnd;
  EXPECT_EQ(CWnd::FromHandlePermanent(window), &wnd);
  // The class has its own procedure, so the framework puts AfxWndProc in its place on this window
  // and keeps the old one for Default: 41 goes in and the class's procedure answers 42.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)), &AfxWndProc);
  EXPECT_EQ(SendMessageW(window, WM_USER, 0, 41), 42) << "the class's procedure answers through Default";
  EXPECT_EQ(take(), std::vector<std::string>{"windowproc user"});
  // Gone with its window, the object gives the window back its procedure first.
  ASSERT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
}

TEST_F(cwnd_test, CenterWindowCentresOverAVisibleOwnerElseTheWorkAreaAndStaysInside) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT work = monitor.rcWork;
  const LONG work_cx = (work.left + work.right) / 2;
  const LONG work_cy = (work.top + work.bottom) / 2;
  struct row {
    const char* what;
    RECT owner;
    bool owner_visible;
    POINT expected;  // the centred window's top-left; it is 200 x 100
  };
  // The first owner's centre is (300, 250); less half of 200 x 100 that gives (200, 200). In the
  // third row the centre is at left - 100, which would put the window at left - 200, so it is held
  // at the work area's left edge; the fourth is held at the right edge in the same way, at right -
  // 200.
  const row rows[] = {
      {"over the visible owner", {100, 100, 500, 400}, true, {200, 200}},
      {"a hidden owner: the work area", {100, 100, 500, 400}, false, {work_cx - 100, work_cy - 50}},
      {"an owner at the corner: kept inside", {work.left - 300, work.top - 200, work.left + 100, work.top + 50}, true,
       {work.left, work.top}},
      {"an owner past the far corner", {work.right - 50, work.bottom - 20, work.right + 250, work.bottom + 180}, true,
       {work.right - 200, work.bottom - 100}},
  };
  for (const row& r : rows) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_POPUP | (r.owner_visible ? WS_VISIBLE : 0), r.owner.left,
                               r.owner.top, r.owner.right - r.owner.left, r.owner.bottom - r.owner.top, nullptr,
                               nullptr));
    CWnd centred;
    ASSERT_TRUE(centred.CreateEx(0, nullptr, L"centred", WS_POPUP, 0, 0, 200, 100, owner.m_hWnd, nullptr));
    centred.CenterWindow();
    RECT rect{};
    centred.GetWindowRect(&rect);
    EXPECT_EQ(rect.left, r.expected.x) << r.what;
    EXPECT_EQ(rect.top, r.expected.y) << r.what;
    EXPECT_EQ(rect.right - rect.left, 200) << r.what;
  }
}

TEST_F(cwnd_test, ModifyStyleChangesOnlyWhatItNames) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"styles", WS_POPUP | WS_MINIMIZEBOX, 0, 0, 50, 50, nullptr, nullptr));
  // WS_MAXIMIZEBOX was not set, so removing it leaves the style as it was, and FALSE reports that.
  EXPECT_FALSE(wnd.ModifyStyle(WS_MAXIMIZEBOX, 0)) << "nothing to change";
  EXPECT_TRUE(wnd.ModifyStyle(WS_MINIMIZEBOX, WS_CLIPCHILDREN, SWP_FRAMECHANGED));
  EXPECT_EQ(wnd.GetStyle() & static_cast<DWORD>(WS_MINIMIZEBOX | WS_CLIPCHILDREN | WS_POPUP),
            static_cast<DWORD>(WS_CLIPCHILDREN | WS_POPUP));
  EXPECT_TRUE(wnd.ModifyStyleEx(0, WS_EX_TOOLWINDOW));
  EXPECT_TRUE(wnd.GetExStyle() & static_cast<DWORD>(WS_EX_TOOLWINDOW));
  EXPECT_EQ(WM_INITIALUPDATE, 0x0364u);
}

// A caption area of its own over the default hit test, as a frameless window makes one.
class CHitWnd : public CWnd {
 public:
  std::vector<POINT> points;

 protected:
  // Answers for the top 10 rows of the window and leaves the rest to the base. The bounds are
  // half-open, like a RECT: for a window at y 40, rows 40 to 49 are caption.
  LRESULT OnNcHitTest(CPoint point) {
    points.push_back(point);
    RECT rect{};
    GetWindowRect(&rect);
    if (point.y >= rect.top && point.y < rect.top + 10 && point.x >= rect.left && point.x < rect.right) {
      return HTCAPTION;
    }
    return CWnd::OnNcHitTest(point);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHitWnd, CWnd)
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

TEST_F(cwnd_test, OnNcHitTestGetsScreenPointsAndItsDefaultIsTheWindowManagers) {
  CHitWnd wnd;
  // Left of the primary screen: x is negative, as it is on a monitor there.
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"hit", WS_POPUP | WS_VISIBLE, -300, 40, 200, 100, nullptr, nullptr));
  struct row {
    POINT point;
    LRESULT expected;
  };
  // The window covers x -300 to -101 and y 40 to 139, so (-50, 90) lies to its right.
  const row rows[] = {
      {{-250, 45}, HTCAPTION},  // the window's own caption strip
      {{-250, 90}, HTCLIENT},   // the default: the client area
      {{-50, 90}, HTNOWHERE},   // the default: outside the window
  };
  for (const row& r : rows) {
    // MAKELPARAM keeps 16 bits of each coordinate: -250 travels as 0xFF06 and has to be
    // sign-extended on arrival, or the handler would get 65286.
    EXPECT_EQ(SendMessageW(wnd.m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(r.point.x, r.point.y)), r.expected)
        << r.point.x << "," << r.point.y;
  }
  ASSERT_EQ(wnd.points.size(), 3u);
  EXPECT_EQ(wnd.points[0].x, -250);
  EXPECT_EQ(wnd.points[0].y, 45);
}

TEST_F(cwnd_test, AfxWinTermEndsTheFrameworksWindowClassOnceNoWindowOfItIsLeft) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  {
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"first", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(GetClassInfoExW(AfxGetInstanceHandle(), L"AfxWnd", &info));
    EXPECT_EQ(info.lpfnWndProc, &AfxWndProc);
    // Called with a window still open, this must leave the class registered, because Windows does
    // not unregister a class that has windows.
    AfxWinTerm();
    EXPECT_TRUE(GetClassInfoExW(AfxGetInstanceHandle(), L"AfxWnd", &info)) << "a window of it is left";
  }
  // The block's end destroyed wnd and its window with it, so now the class can go.
  AfxWinTerm();
  EXPECT_FALSE(GetClassInfoExW(AfxGetInstanceHandle(), L"AfxWnd", &info));
  // The next window registers it again.
  CWnd again;
  EXPECT_TRUE(again.CreateEx(0, nullptr, L"again", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
}

class CTimerWnd : public CWnd {
 public:
  std::vector<UINT_PTR> fired;

 protected:
  void OnTimer(UINT_PTR id) {
    fired.push_back(id);
    KillTimer(id);  // once is enough
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimerWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(cwnd_test, SetTimerReachesOnTimerWithItsIdUntilKillTimer) {
  CTimerWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"timer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  EXPECT_EQ(wnd.SetTimer(17, 1), 17u);
  // Waits on the handler's own record, not on a fixed delay; the limit only stops a lost timer
  // from hanging the test.
  ASSERT_TRUE(plx::testing::wait_for_gui([&] { return !wnd.fired.empty(); }, 60000));
  EXPECT_FALSE(wnd.KillTimer(17)) << "the handler killed it";
  // One more round, so that a WM_TIMER arriving after the kill would be recorded and break the
  // comparison with a single 17.
  plx::testing::pump_messages();
  EXPECT_EQ(wnd.fired, std::vector<UINT_PTR>{17});
}

}  // namespace
