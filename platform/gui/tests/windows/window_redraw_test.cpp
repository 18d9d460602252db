// RedrawWindow over a parent and its child: which windows a redraw reaches (WS_CLIPCHILDREN, RDW_ALLCHILDREN,
// RDW_NOCHILDREN, a rectangle beside the child), what becomes invalid or valid, and the paint messages sent
// now, in order.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/tests/window_test_support.h"
#include "platform/windows.h"
#include "tests/support/gui_thread.h"

namespace {

using namespace plx::testing;

// One paint message as it reached a window. The defaulted equality lets whole sequences be
// compared in a single EXPECT_EQ.
struct paint_step {
  HWND window;
  UINT message;
  bool operator==(const paint_step&) const = default;
};

// Lets a failed comparison show readable steps. The stream is set back to decimal, because the
// base would otherwise stick to whatever is printed next.
std::ostream& operator<<(std::ostream& out, const paint_step& s) {
  return out << "{" << s.window << ", 0x" << std::hex << s.message << std::dec << "}";
}

// Keeps just the three paint messages, in the order of receipt, so that other traffic to the
// windows does not disturb the expected sequences.
std::vector<paint_step> paint_steps() {
  std::vector<paint_step> out;
  for (const recorded_message& m : received()) {
    if (m.message == WM_PAINT || m.message == WM_ERASEBKGND || m.message == WM_NCPAINT) {
      out.push_back({m.window, m.message});
    }
  }
  return out;
}

// The result of GetUpdateRect is ignored, since a valid window leaves the empty rectangle that the
// rows write as {}. FALSE keeps the query from sending an erase, which would add a message to the
// record.
RECT update_of(HWND w) {
  RECT r{};
  GetUpdateRect(w, &r, FALSE);
  return r;
}

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

using window_redraw_test = window_test;

TEST_F(window_redraw_test, ARedrawReachesTheChildrenItShouldAndPaintsThemNow) {
  enum class target { parent, child };
  struct row {
    const char* what;
    bool clip_children;
    const RECT* rect;  // in the parent's client area; NULL: all of it
    UINT flags;
    RECT parent_update;  // empty: valid
    RECT child_update;
    std::vector<target> painted;  // what got which messages now, as (window, message) below
    // Runs parallel to `painted`: entry i of one belongs to entry i of the other, so both need the
    // same length.
    std::vector<UINT> messages;
  };
  static const RECT beside{0, 0, 40, 40};  // clear of the child at (50, 50, 100, 100)
  // Overlaps the child in (50, 50, 70, 70) of the parent's client area. Less the child's origin
  // (50, 50), that is the (0, 0, 20, 20) expected as the child's update.
  static const RECT across{40, 40, 70, 70};
  const RECT whole_parent{0, 0, 200, 200};
  const RECT whole_child{0, 0, 50, 50};
  // Painting at once leaves both windows valid, hence the empty rectangles of the RDW_UPDATENOW
  // row. RDW_ERASENOW only erases, so there the parent stays invalid and still awaits its
  // WM_PAINT.
  const row rows[] = {
      {"children included by default", false, nullptr, RDW_INVALIDATE, whole_parent, whole_child, {}, {}},
      {"WS_CLIPCHILDREN leaves them out", true, nullptr, RDW_INVALIDATE, whole_parent, {}, {}, {}},
      {"RDW_ALLCHILDREN takes them in", true, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN, whole_parent, whole_child,
       {}, {}},
      {"RDW_NOCHILDREN leaves them out", false, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN, whole_parent, {}, {}, {}},
      {"a rectangle beside the child", false, &beside, RDW_INVALIDATE | RDW_ALLCHILDREN, beside, {}, {}, {}},
      {"a rectangle across the child", false, &across, RDW_INVALIDATE | RDW_ALLCHILDREN, across, {0, 0, 20, 20},
       {}, {}},
      {"erased and painted now, the parent first", false, nullptr,
       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN, {}, {},
       {target::parent, target::parent, target::child, target::child},
       {WM_PAINT, WM_ERASEBKGND, WM_PAINT, WM_ERASEBKGND}},
      {"erased now, painted later", false, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW | RDW_NOCHILDREN,
       whole_parent, {}, {target::parent}, {WM_ERASEBKGND}},
      {"the frame asked for", false, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN, whole_parent, {},
       {target::parent}, {WM_NCPAINT}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const HWND parent = make_window(WS_POPUP | WS_VISIBLE | (r.clip_children ? WS_CLIPCHILDREN : 0), {0, 0, 200, 200});
    // Position and size, not edges: the child covers (50, 50, 100, 100) of the parent, and its own
    // client area is `whole_child`.
    const HWND child = CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(WS_CHILD | WS_VISIBLE), 50, 50,
                                       50, 50, parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    pump_messages();  // both painted: valid
    ASSERT_FALSE(GetUpdateRect(parent, nullptr, FALSE));
    ASSERT_FALSE(GetUpdateRect(child, nullptr, FALSE));
    // Has to follow the pump, or the messages of creation and first paint would count as the
    // redraw's.
    forget_received();
    ASSERT_TRUE(RedrawWindow(parent, r.rect, nullptr, r.flags));
    // No messages are pumped between the redraw and these checks, so the record holds only what
    // RedrawWindow sent before it returned.
    EXPECT_TRUE(same(update_of(parent), r.parent_update));
    EXPECT_TRUE(same(update_of(child), r.child_update));
    std::vector<paint_step> expected;
    for (std::size_t i = 0; i < r.messages.size(); ++i) {
      expected.push_back({r.painted[i] == target::parent ? parent : child, r.messages[i]});
    }
    EXPECT_EQ(paint_steps(), expected);
    // What was made invalid is made valid again.
    ASSERT_TRUE(RedrawWindow(parent, nullptr, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN));
    EXPECT_FALSE(GetUpdateRect(parent, nullptr, FALSE));
    EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
    // Takes the child along, so each row starts with fresh windows.
    DestroyWindow(parent);
  }
  // Cleared first, so that the error read below can only come from this call.
  SetLastError(0);
  EXPECT_FALSE(RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(window_redraw_test, ARegionLimitsTheRedrawToItsBox) {
  const HWND w = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  pump_messages();
  const HRGN region = CreateRectRgn(10, 20, 30, 40);
  ASSERT_TRUE(RedrawWindow(w, nullptr, region, RDW_INVALIDATE | RDW_ERASE));
  // The region is given in client coordinates, and its bounding box comes back as the update
  // rectangle.
  EXPECT_TRUE(same(update_of(w), RECT{10, 20, 30, 40}));
  // RedrawWindow does not take the region over, unlike SetWindowRgn, so the caller still has to
  // delete it.
  DeleteObject(region);
  DestroyWindow(w);
}

}  // namespace
