// Where windows lie: the frame the styles give and its recomputation, hit tests, SetWindowPos with its
// messages and z-order, children carried by their parent, and finding windows by point.
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"

namespace {

using namespace plx::testing;

// RECT has no operator== in the Windows headers, so the tests compare the four edges through
// EqualRect and turn its BOOL into a bool the EXPECT macros accept.
bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// GetClientRect gives a rectangle that starts at (0, 0), in effect a size. Shifting it by the
// screen position of the client origin yields edges that compare directly with a window rectangle:
// a 384 by 261 client whose origin maps to (108, 81) becomes (108, 81, 492, 342).
RECT client_on_screen(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  POINT o{0, 0};
  ClientToScreen(w, &o);
  OffsetRect(&r, o.x, o.y);
  return r;
}

// What the style messages carried, and the window positions the position messages carried.
struct frame_record {
  // Held by frame_procedure while it writes and by SetUp while it clears. The tests read the
  // vectors after the call that sent the messages has returned.
  std::mutex lock;
  std::vector<STYLESTRUCT> styles;
  std::vector<WINDOWPOS> positions;
  std::vector<LPARAM> sizes;  // WM_SIZE's lParam
  bool force_width = false;    // WM_WINDOWPOSCHANGING keeps the width at 123
};

// A window procedure gets no context argument, so the record is one static object that the
// procedures and the tests both reach through this function. It outlives a single test, which is
// why SetUp has to empty it.
frame_record& frames() {
  static frame_record r;
  return r;
}

// Notes what it needs and then hands the message on, so the general record sees it too. The lock
// is released before recording_procedure runs: std::mutex is not recursive, and a message sent
// from in there would come back here and block for good.
LRESULT CALLBACK frame_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  frame_record& r = frames();
  {
    std::lock_guard<std::mutex> g(r.lock);
    if (message == WM_STYLECHANGING || message == WM_STYLECHANGED) {
      // lparam points at the sender's structure, which holds good for the duration of the message,
      // so the contents are copied and not the pointer.
      r.styles.push_back(*reinterpret_cast<STYLESTRUCT*>(lparam));
    }
    if (message == WM_WINDOWPOSCHANGED) r.positions.push_back(*reinterpret_cast<WINDOWPOS*>(lparam));
    if (message == WM_SIZE) r.sizes.push_back(lparam);
    // The width is changed in the sender's own structure, which SetWindowPos reads back once the
    // message returns.
    if (message == WM_WINDOWPOSCHANGING && r.force_width) reinterpret_cast<WINDOWPOS*>(lparam)->cx = 123;
  }
  return recording_procedure(window, message, wparam, lparam);
}

// A procedure that answers 0 to WM_NCCALCSIZE without changing the rectangle: the whole window is client.
LRESULT CALLBACK frameless_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Returns before frame_procedure, so a WM_NCCALCSIZE answered here appears in neither record.
  if (message == WM_NCCALCSIZE) return 0;
  return frame_procedure(window, message, wparam, lparam);
}

// The window is created with its class's procedure and switched afterwards, so the creation
// messages bypass the given procedure and add nothing to the frame record. A null handle is passed
// back for the caller to check.
HWND make_framed(LONG style, RECT rect, WNDPROC procedure = frame_procedure) {
  const HWND w = make_window(style, rect);
  if (w) SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  return w;
}

class window_geometry_test : public window_test {
 protected:
  void SetUp() override {
    window_test::SetUp();
    frame_record& r = frames();
    std::lock_guard<std::mutex> g(r.lock);
    r.styles.clear();
    r.positions.clear();
    r.sizes.clear();
    r.force_width = false;
  }
};

// Leaves place, size, z-order and activation alone, so the zeros passed for x, y, cx and cy are
// ignored and what a call can change is the frame.
constexpr UINT k_frame_only = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;

TEST_F(window_geometry_test, TheFrameFollowsTheStylesOnceSetWindowPosSaysTheFrameChanged) {
  const RECT at{100, 50, 500, 350};
  const HWND w = make_framed(WS_OVERLAPPEDWINDOW, at);
  ASSERT_NE(w, nullptr);
  // A thick frame takes 8 pixels on each side and the caption 23 more at the top: 100 + 8 = 108,
  // 50 + 8 + 23 = 81, 500 - 8 = 492, 350 - 8 = 342.
  EXPECT_TRUE(same(client_on_screen(w), RECT{108, 81, 492, 342}));

  forget_received();
  // WS_CAPTION contains WS_BORDER, so clearing it along with WS_THICKFRAME removes the thin border
  // as well and leaves no frame.
  const LONG plain = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_CAPTION);
  EXPECT_EQ(SetWindowLongW(w, GWL_STYLE, plain), WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(GetWindowLongW(w, GWL_STYLE), plain);
  EXPECT_EQ(message_values(w), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
  for (const recorded_message& m : received(w)) EXPECT_EQ(m.wparam, static_cast<WPARAM>(GWL_STYLE));
  ASSERT_EQ(frames().styles.size(), 2u);
  EXPECT_EQ(frames().styles[0].styleOld, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(frames().styles[0].styleNew, static_cast<DWORD>(plain));
  EXPECT_TRUE(same(client_on_screen(w), RECT{108, 81, 492, 342})) << "the frame waits for SWP_FRAMECHANGED";

  forget_received();
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 0, 0, k_frame_only));
  EXPECT_TRUE(same(client_on_screen(w), at));
  EXPECT_EQ(message_values(w),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  const std::vector<recorded_message> got = received(w);
  // With TRUE, lparam points to NCCALCSIZE_PARAMS; during creation the message carries FALSE and a
  // lone RECT.
  EXPECT_EQ(got[1].wparam, static_cast<WPARAM>(TRUE));
  // WM_MOVE arrives in spite of SWP_NOMOVE because it reports the client area, whose origin went
  // from (108, 81) to (100, 50). WM_SIZE follows for the same reason: the client grew from 384 by
  // 261 to 400 by 300.
  EXPECT_EQ(got[3].lparam, MAKELPARAM(100, 50)) << "WM_MOVE: the client area's new origin";
  EXPECT_EQ(got[4].lparam, MAKELPARAM(400, 300));
  EXPECT_EQ(got[4].wparam, SIZE_RESTORED);

  // A thin border: one pixel each side.
  SetWindowLongW(w, GWL_STYLE, WS_POPUP | WS_BORDER);
  SetWindowPos(w, nullptr, 0, 0, 0, 0, k_frame_only);
  EXPECT_TRUE(same(client_on_screen(w), RECT{101, 51, 499, 349}));
  DestroyWindow(w);
}

TEST_F(window_geometry_test, AProcedureAnsweringZeroToNcCalcSizeMakesTheWholeWindowClient) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = frameless_procedure;
  wc.lpszClassName = L"Plx.Test.Frameless";
  // The class stays registered after the test, so a repeated run in the same process finds it
  // there and goes on.
  ASSERT_TRUE(RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  const RECT at{10, 20, 210, 120};
  // Created directly and not through make_framed, because the procedure must already be in place
  // when creation sends its WM_NCCALCSIZE.
  const HWND made = CreateWindowExW(0, L"Plx.Test.Frameless", L"", static_cast<DWORD>(WS_OVERLAPPEDWINDOW), 10, 20,
                                    200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(same(client_on_screen(made), at)) << "from its creation on";
  // A framed window whose procedure starts answering 0: the frame goes at the next SWP_FRAMECHANGED.
  const HWND w = make_framed(WS_OVERLAPPEDWINDOW, at);
  EXPECT_FALSE(same(client_on_screen(w), at));
  // Replacing the procedure recomputes nothing by itself; the client area changes with the
  // SetWindowPos call below, which makes the window ask the new procedure.
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frameless_procedure));
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 0, 0, k_frame_only));
  EXPECT_TRUE(same(client_on_screen(w), at));
  DestroyWindow(w);
  DestroyWindow(made);
}

TEST_F(window_geometry_test, HitTestsNameThePartsOfAThickFramedWindow) {
  const HWND w = make_framed(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 50, 500, 350});
  const HWND fixed = make_framed(WS_POPUP | WS_CAPTION | WS_VISIBLE, {600, 50, 800, 250});
  ASSERT_NE(fixed, nullptr);
  struct row {
    HWND window;
    POINT point;
    LRESULT code;
  };
  // For w the frame is 8 pixels wide and the caption covers y from 58 to 80. Corners reach further
  // along an edge than the frame is thick: (115, 53) is 15 pixels in and still HTTOPLEFT. Right
  // and bottom edges are exclusive, so x = 499 hits and x = 500 does not. The second window has no
  // sizing border, so (601, 60), one pixel in, is caption and not HTLEFT.
  const row rows[] = {
      {w, {300, 200}, HTCLIENT},      {w, {300, 70}, HTCAPTION},      {w, {102, 200}, HTLEFT},
      {w, {497, 200}, HTRIGHT},       {w, {300, 52}, HTTOP},          {w, {300, 347}, HTBOTTOM},
      {w, {101, 51}, HTTOPLEFT},      {w, {115, 53}, HTTOPLEFT},      {w, {499, 51}, HTTOPRIGHT},
      {w, {101, 349}, HTBOTTOMLEFT},  {w, {499, 349}, HTBOTTOMRIGHT}, {w, {99, 200}, HTNOWHERE},
      {w, {500, 200}, HTNOWHERE},     {fixed, {700, 60}, HTCAPTION},  {fixed, {601, 60}, HTCAPTION},
      {fixed, {700, 200}, HTCLIENT},
  };
  for (const row& c : rows) {
    EXPECT_EQ(SendMessageW(c.window, WM_NCHITTEST, 0, MAKELPARAM(c.point.x, c.point.y)), c.code)
        << c.point.x << "," << c.point.y;
  }
  DestroyWindow(w);
  DestroyWindow(fixed);
}

TEST_F(window_geometry_test, SetWindowPosMovesSizesAndOrdersThreeWindows) {
  const HWND a = make_framed(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  const HWND b = make_framed(WS_POPUP | WS_VISIBLE, {10, 10, 110, 110});
  const HWND c = make_framed(WS_POPUP | WS_VISIBLE, {20, 20, 120, 120});
  ASSERT_NE(c, nullptr);
  // A new window goes on top of the earlier ones, so the list runs from the last made to the
  // first.
  ASSERT_EQ(enumerated(), (std::vector<HWND>{c, b, a}));
  struct row {
    const char* what;
    HWND window;
    HWND after;
    RECT to;  // x, y, cx, cy as SetWindowPos takes them
    UINT flags;
    std::vector<HWND> order;
    RECT rect;
    std::vector<UINT> messages;
  };
  // WM_MOVE and WM_SIZE come when the client's origin or size changes, and WM_NCCALCSIZE with
  // either of them; a mere change of order sends the WINDOWPOS pair alone.
  const std::vector<UINT> move_and_size = {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE,
                                           WM_SIZE};
  const std::vector<UINT> move_only = {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE};
  const std::vector<UINT> order_only = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
  // The rows build on one another and can't be reordered. After "topmost band" the order is a, b,
  // c, so raising c with HWND_TOP puts it below a: a, c, b. Leaving the band then keeps a first,
  // as the highest ordinary window.
  const row rows[] = {
      {"to the top", a, HWND_TOP, {}, SWP_NOMOVE | SWP_NOSIZE, {a, c, b}, {0, 0, 100, 100}, order_only},
      {"to the bottom", a, HWND_BOTTOM, {}, SWP_NOMOVE | SWP_NOSIZE, {c, b, a}, {0, 0, 100, 100}, order_only},
      {"below another", c, b, {}, SWP_NOMOVE | SWP_NOSIZE, {b, c, a}, {20, 20, 120, 120}, order_only},
      {"topmost band", a, HWND_TOPMOST, {}, SWP_NOMOVE | SWP_NOSIZE, {a, b, c}, {0, 0, 100, 100}, order_only},
      {"the top stays below topmost", c, HWND_TOP, {}, SWP_NOMOVE | SWP_NOSIZE, {a, c, b}, {20, 20, 120, 120},
       order_only},
      {"out of the band", a, HWND_NOTOPMOST, {}, SWP_NOMOVE | SWP_NOSIZE, {a, c, b}, {0, 0, 100, 100}, order_only},
      {"moved, order kept", b, HWND_TOP, {50, 60, 0, 0}, SWP_NOSIZE | SWP_NOZORDER, {a, c, b}, {50, 60, 150, 160},
       move_only},
      {"sized and moved", b, HWND_TOP, {5, 6, 30, 40}, SWP_NOZORDER, {a, c, b}, {5, 6, 35, 46}, move_and_size},
      {"sized to the top", c, HWND_TOP, {0, 0, 70, 80}, SWP_NOMOVE, {c, a, b}, {20, 20, 90, 100},
       {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}},
      {"hidden", a, HWND_TOP, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW, {c, a, b},
       {0, 0, 100, 100}, order_only},
  };
  for (const row& r : rows) {
    // Without this the expected lists would also have to hold the messages of the earlier rows.
    forget_received();
    // Without activation, which would lift the window and tell the others (window_show_activation_test).
    ASSERT_TRUE(SetWindowPos(r.window, r.after, r.to.left, r.to.top, r.to.right, r.to.bottom,
                             r.flags | SWP_NOACTIVATE))
        << r.what;
    EXPECT_EQ(enumerated(), r.order) << r.what;
    RECT got{};
    GetWindowRect(r.window, &got);
    EXPECT_TRUE(same(got, r.rect)) << r.what;
    EXPECT_EQ(message_values(r.window), r.messages) << r.what;
    // Windows that merely change their relative place, because another one was moved past them,
    // are told nothing.
    for (HWND other : {a, b, c}) {
      if (other != r.window) {
        EXPECT_TRUE(received(other).empty()) << r.what;
      }
    }
  }
  EXPECT_FALSE(IsWindowVisible(a));
  // HWND_NOTOPMOST also took the style bit away that HWND_TOPMOST had set.
  EXPECT_EQ(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  SetLastError(0);
  const HWND child = CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(WS_CHILD), 0, 0, 5, 5, a,
                                     nullptr, nullptr, nullptr);
  // Z-order exists among siblings. The child's parent is a, while b is a top-level window, so b
  // can't be placed after it.
  EXPECT_FALSE(SetWindowPos(b, child, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE)) << "not a sibling";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  for (HWND w : {a, b, c}) DestroyWindow(w);
}

TEST_F(window_geometry_test, TheChangingRecordIsWhatTheWindowGets) {
  const HWND w = make_framed(WS_POPUP, {0, 0, 100, 100});
  frames().force_width = true;
  ASSERT_TRUE(MoveWindow(w, 10, 20, 300, 40, TRUE));
  RECT r{};
  GetWindowRect(w, &r);
  // The procedure replaces the requested width of 300, so the right edge is 10 + 123 = 133; the
  // height stays 40 and gives 20 + 40 = 60.
  EXPECT_TRUE(same(r, RECT{10, 20, 133, 60}));
  ASSERT_FALSE(frames().positions.empty());
  const WINDOWPOS last = frames().positions.back();
  EXPECT_EQ(last.cx, 123);
  EXPECT_EQ(last.flags & (SWP_NOMOVE | SWP_NOSIZE), 0u);
  // A WS_POPUP window without a border has no frame, so the client size equals the window size.
  EXPECT_EQ(frames().sizes.back(), MAKELPARAM(123, 40));
  DestroyWindow(w);
}

TEST_F(window_geometry_test, ChildrenMoveWithTheirParentAndPointsMapBetweenThem) {
  const HWND parent = make_framed(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 50, 500, 350});
  const HWND child = CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(WS_CHILD | WS_VISIBLE), 10, 20,
                                     100, 50, parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  const HWND hidden = CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(WS_CHILD), 200, 20, 100, 50,
                                      parent, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  ASSERT_NE(hidden, nullptr);
  ASSERT_TRUE(MoveWindow(parent, 0, 0, 400, 300, TRUE));
  RECT r{};
  GetWindowRect(child, &r);
  // The parent's client area now starts at (8, 31). The child lies at (10, 20) in it, which makes
  // (18, 51) on the screen.
  EXPECT_TRUE(same(r, RECT{18, 51, 118, 101}));

  POINT p{18, 51};
  ASSERT_TRUE(ScreenToClient(child, &p));
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  POINT q[2] = {{0, 0}, {5, 5}};
  MapWindowPoints(child, parent, q, 2);
  EXPECT_EQ(q[0].x, 10);
  EXPECT_EQ(q[0].y, 20);
  EXPECT_EQ(q[1].x, 15);

  struct row {
    const char* what;
    HWND got;
    HWND expected;
  };
  // WindowFromPoint takes screen points, ChildWindowFromPointEx points in the parent's client
  // area. The hidden child covers x from 208 to 307 on the screen but 200 to 299 in the client, so
  // 228 and 215 both fall inside it.
  const row rows[] = {
      {"a child under the point", WindowFromPoint(POINT{20, 60}), child},
      {"the parent's client area", WindowFromPoint(POINT{300, 200}), parent},
      {"a hidden child is skipped", WindowFromPoint(POINT{218 + 10, 60}), parent},
      {"the frame is the parent's", WindowFromPoint(POINT{2, 2}), parent},
      {"outside every window", WindowFromPoint(POINT{900, 900}), nullptr},
      {"the child by client point", ChildWindowFromPointEx(parent, POINT{15, 25}, CWP_ALL), child},
      {"hidden child, all", ChildWindowFromPointEx(parent, POINT{215, 25}, CWP_ALL), hidden},
      {"hidden child skipped", ChildWindowFromPointEx(parent, POINT{215, 25}, CWP_SKIPINVISIBLE), parent},
      {"outside the parent", ChildWindowFromPointEx(parent, POINT{-50, 25}, CWP_ALL), nullptr},
  };
  for (const row& c : rows) EXPECT_EQ(c.got, c.expected) << c.what;
  // The children go with their parent and need no call of their own.
  DestroyWindow(parent);
}

}  // namespace
