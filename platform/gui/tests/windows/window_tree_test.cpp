// The tree of created windows: children in their parent's client area with their ids, owned pop-ups above
// their owners, the tree's queries and the order of destruction.
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/tests/window_test_support.h"

namespace {

using namespace plx::testing;

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// `rect` holds edges in the parent's client area, turned into the width and height that
// CreateWindowExW wants. For a WS_CHILD window the menu argument carries the child's id.
HWND make_child(HWND parent, int id, RECT rect, LONG style = WS_CHILD | WS_VISIBLE) {
  return CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(style), rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent,
                         reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

// Without WS_CHILD the parent argument names an owner instead, and `rect` is in screen
// coordinates.
HWND make_owned(HWND owner, RECT rect = {30, 30, 60, 60}) {
  return CreateWindowExW(0, recorder_class(), L"", static_cast<DWORD>(WS_POPUP), rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
}

std::vector<HWND> children_enumerated(HWND parent) {
  std::vector<HWND> out;
  // The lambda captures nothing, so that it converts to a plain callback pointer; the vector's
  // address travels in the LPARAM. Returning FALSE would end the enumeration early.
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

using window_tree_test = window_test;

TEST_F(window_tree_test, ChildrenLieInTheParentsClientAreaWithTheirIds) {
  const HWND parent = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 50, 500, 350});
  ASSERT_NE(parent, nullptr);
  const HWND first = make_child(parent, 7, {10, 20, 110, 70});
  ASSERT_NE(first, nullptr);
  const HWND second = make_child(parent, 8, {0, 0, 30, 30});
  const HWND grandchild = make_child(first, 9, {5, 5, 15, 15});
  ASSERT_NE(second, nullptr);
  ASSERT_NE(grandchild, nullptr);

  // The parent's client area starts below the caption, inside the frame.
  const LONG left = 100 + k_frame_width;
  // Only the top edge has the caption added; the left one is moved by the frame alone.
  const LONG top = 50 + k_frame_width + k_caption_height;
  RECT r{};
  ASSERT_TRUE(GetWindowRect(first, &r));
  EXPECT_TRUE(same(r, RECT{left + 10, top + 20, left + 110, top + 70}));
  ASSERT_TRUE(GetWindowRect(grandchild, &r));
  // Offsets add up through the levels: 10 + 5 from the left and 20 + 5 from the top, each counted
  // from the parent's client area.
  EXPECT_TRUE(same(r, RECT{left + 15, top + 25, left + 25, top + 35}));
  POINT p{0, 0};
  ASSERT_TRUE(ClientToScreen(first, &p));
  // The child has no frame, so its client origin is also its window's corner.
  EXPECT_EQ(p.x, left + 10);
  EXPECT_EQ(p.y, top + 20);

  struct id_row {
    HWND window;
    int id;
  };
  for (const id_row& c : {id_row{first, 7}, id_row{second, 8}, id_row{grandchild, 9}, id_row{parent, 0}}) {
    EXPECT_EQ(GetDlgCtrlID(c.window), c.id);
    EXPECT_EQ(GetWindowLongW(c.window, GWL_ID), c.id);
  }
  EXPECT_EQ(GetDlgItem(parent, 8), second);
  EXPECT_EQ(GetDlgItem(parent, 9), nullptr) << "only the dialog's own children";
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
  // Returns the previous id, 8. The lookup below shows that the new id counts at once.
  EXPECT_EQ(SetWindowLongPtrW(second, GWLP_ID, 80), 8);
  EXPECT_EQ(GetDlgItem(parent, 80), second);

  struct relation_row {
    const char* what;
    HWND got;
    HWND expected;
  };
  // Siblings stand in the order of creation, `first` before `second`. Top-level windows go the
  // other way, the newest on top.
  const relation_row relations[] = {
      {"parent of a child", GetParent(first), parent},
      {"parent of a grandchild", GetParent(grandchild), first},
      {"top-level without owner", GetParent(parent), nullptr},
      {"first child: created first", GetWindow(parent, GW_CHILD), first},
      {"next sibling", GetWindow(first, GW_HWNDNEXT), second},
      {"no sibling after the last", GetWindow(second, GW_HWNDNEXT), nullptr},
      {"previous sibling", GetWindow(second, GW_HWNDPREV), first},
      {"a child owns nothing", GetWindow(first, GW_OWNER), nullptr},
      {"a leaf has no child", GetWindow(grandchild, GW_CHILD), nullptr},
  };
  for (const relation_row& c : relations) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_TRUE(IsChild(parent, first));
  EXPECT_TRUE(IsChild(parent, grandchild));
  // IsChild follows the line of parents upwards from its second argument, so neither a sibling nor
  // a parent counts.
  EXPECT_FALSE(IsChild(first, second));
  EXPECT_FALSE(IsChild(first, parent));
  // The enumeration goes depth first: a child's own children come before its next sibling.
  EXPECT_EQ(children_enumerated(parent), (std::vector<HWND>{first, grandchild, second}));
  EXPECT_EQ(enumerated(), std::vector<HWND>{parent}) << "children are not top-level windows";
  EXPECT_TRUE(DestroyWindow(parent));
}

TEST_F(window_tree_test, AChildShowsOnlyWhileItsParentDoes) {
  const HWND parent = make_window(WS_POPUP, {0, 0, 100, 100});
  const HWND child = make_child(parent, 1, {0, 0, 10, 10});
  ASSERT_NE(child, nullptr);
  // The child has WS_VISIBLE itself, but IsWindowVisible also asks for the style in its ancestors.
  EXPECT_FALSE(IsWindowVisible(child));
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, child, WM_PAINT, WM_PAINT, PM_NOREMOVE)) << "a hidden parent's child paints not";
  // Only the parent is shown; the child becomes visible and due for painting without any call on
  // it.
  ShowWindow(parent, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(child));
  ASSERT_TRUE(PeekMessageW(&msg, child, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, child);
  DestroyWindow(parent);
}

TEST_F(window_tree_test, AnOwnedPopupLiesAboveItsOwner) {
  const HWND owner = make_window(WS_POPUP, {0, 0, 100, 100});
  const HWND child = make_child(owner, 1, {0, 0, 10, 10});
  // Created between the owner and the pop-up, to show that the pop-up need not lie directly above
  // its owner.
  const HWND later = make_window();
  // Owned through a child: the owner is the child's top-level window.
  const HWND popup = make_owned(child);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_EQ(GetParent(popup), owner);
  EXPECT_FALSE(IsChild(owner, popup));
  EXPECT_EQ(enumerated(), (std::vector<HWND>{popup, later, owner}));
  // The desktop's first child is the topmost of the top-level windows.
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), popup);
  // GW_HWNDPREV goes up the stack, so the window just above the owner is `later`, not the pop-up.
  EXPECT_EQ(GetWindow(owner, GW_HWNDPREV), later);
  DestroyWindow(later);
  // Takes the child and the owned pop-up along, so neither is destroyed separately.
  DestroyWindow(owner);
}

TEST_F(window_tree_test, SetParentWithoutAParentMakesAChildOrAnOwnedPopupTopLevel) {
  const HWND parent = make_window(WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  const HWND child = make_child(parent, 7, {10, 20, 60, 50});
  const HWND grandchild = make_child(child, 8, {5, 5, 15, 15});
  const HWND other = make_window(WS_POPUP | WS_VISIBLE, {0, 0, 20, 20});
  ASSERT_NE(grandchild, nullptr);
  RECT r{};
  GetWindowRect(child, &r);
  // The starting place: the parent's corner (100, 100) plus the child's (10, 20).
  ASSERT_TRUE(same(r, RECT{110, 120, 160, 150}));

  // SetParent answers with the previous parent, and for an owned pop-up, as below, with the
  // previous owner.
  EXPECT_EQ(SetParent(child, nullptr), parent);
  EXPECT_EQ(GetParent(child), nullptr);
  EXPECT_FALSE(IsChild(parent, child));
  GetWindowRect(child, &r);
  EXPECT_TRUE(same(r, RECT{10, 20, 60, 50})) << "its place in the client area becomes its screen place";
  GetWindowRect(grandchild, &r);
  // The grandchild keeps its offset (5, 5) from the child, now at (10, 20): 10 + 5 and 20 + 5.
  EXPECT_TRUE(same(r, RECT{15, 25, 25, 35})) << "its children move along";
  EXPECT_TRUE(IsChild(child, grandchild));
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), child) << "on top of the top-level windows";

  const HWND popup = make_owned(other);
  EXPECT_EQ(SetParent(popup, nullptr), other);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), nullptr);
  EXPECT_EQ(GetParent(popup), nullptr);
  EXPECT_EQ(SetParent(popup, nullptr), nullptr) << "nothing left to leave";

  // Null is also the answer when there was no previous parent, as just above, so only the last
  // error tells a refusal from a success. It has to be cleared first.
  SetLastError(0);
  EXPECT_EQ(SetParent(popup, other), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(SetParent(reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFF0)), nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // After SetParent nothing ties these windows together, so destroying `other` or `parent` would
  // no longer reach the pop-up or the child.
  DestroyWindow(popup);
  DestroyWindow(child);
  DestroyWindow(other);
  DestroyWindow(parent);
}

// The desktop window counts as no owner at all: both queries answer null, and the pop-up is
// stacked like any new top-level window.
TEST_F(window_tree_test, APopupGivenTheDesktopWindowAsOwnerIsUnowned) {
  const HWND earlier = make_window();
  const HWND popup = make_owned(GetDesktopWindow());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), nullptr);
  EXPECT_EQ(GetParent(popup), nullptr);
  EXPECT_EQ(enumerated(), (std::vector<HWND>{popup, earlier}));
  DestroyWindow(popup);
  DestroyWindow(earlier);
}

TEST_F(window_tree_test, DestructionReachesOwnedWindowsFirstThenParentsBeforeChildren) {
  const HWND parent = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 300});
  const HWND first = make_child(parent, 1, {0, 0, 10, 10});
  const HWND second = make_child(parent, 2, {20, 0, 30, 10});
  const HWND popup = make_owned(parent);
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(second, nullptr);
  const std::vector<HWND> before = enumerated();
  ASSERT_EQ(before, (std::vector<HWND>{popup, parent})) << "the pop-up lies above its owner";

  // Drops the messages of creation, since the record is compared below as a whole and in exact
  // length.
  forget_received();
  ASSERT_TRUE(DestroyWindow(parent));
  struct step {
    HWND window;
    UINT message;
  };
  // The owned pop-up is finished completely before the parent hears anything. Then WM_DESTROY goes
  // from the parent down, while WM_NCDESTROY goes to the children first and to the parent last, so
  // a parent still exists while its children go.
  const std::vector<step> expected = {
      {popup, WM_DESTROY},  {popup, WM_NCDESTROY}, {parent, WM_DESTROY},  {first, WM_DESTROY},
      {second, WM_DESTROY}, {first, WM_NCDESTROY}, {second, WM_NCDESTROY}, {parent, WM_NCDESTROY},
  };
  const std::vector<recorded_message> got = received();
  // Must stop the test on a mismatch, as the loop indexes `got` by the length of `expected`.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].window, expected[i].window) << i;
    EXPECT_EQ(got[i].message, expected[i].message) << i;
  }
  for (HWND w : {parent, first, second, popup}) EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(enumerated().empty());
}

TEST_F(window_tree_test, DestroyingAChildLeavesItsParentAndSiblings) {
  const HWND parent = make_window(WS_POPUP, {0, 0, 100, 100});
  const HWND first = make_child(parent, 1, {0, 0, 10, 10});
  const HWND second = make_child(parent, 2, {0, 0, 10, 10});
  const HWND inner = make_child(first, 3, {0, 0, 5, 5});
  ASSERT_NE(inner, nullptr);
  forget_received();
  ASSERT_TRUE(DestroyWindow(first));
  // The order is first, inner, inner, first: WM_DESTROY on the way down, WM_NCDESTROY on the way
  // up. The two checks below pin the windows at positions 0 and 2. Neither the parent nor `second`
  // gets a message.
  EXPECT_EQ(message_values(nullptr), (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
  EXPECT_EQ(received()[0].window, first);
  EXPECT_EQ(received()[2].window, inner);
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_EQ(GetWindow(parent, GW_CHILD), second);
  EXPECT_EQ(children_enumerated(parent), std::vector<HWND>{second});
  DestroyWindow(parent);
}

// A child made by another thread ends with its thread; a parent's thread ending takes the child along.
TEST_F(window_tree_test, AThreadsEndTakesItsWindowsChildrenAlong) {
  // Both are manual-reset events that start unsignaled, so a signal set before the other side
  // waits is not lost.
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND parent = nullptr;
  // Captures the locals by reference, so they have to outlive the thread. `parent` is written
  // before `made` is set and read here only after the wait, which keeps the two threads from
  // touching it together.
  auto body = [&]() -> DWORD {
    parent = make_window(WS_POPUP, {0, 0, 50, 50});
    SetEvent(made);
    // Keeps the thread alive until the child exists; its end would take the parent away too early.
    WaitForSingleObject(finish, INFINITE);
    return 0;
  };
  HANDLE thread = start_thread(&body);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(made, INFINITE), WAIT_OBJECT_0);
  const HWND child = make_child(parent, 4, {0, 0, 5, 5});
  ASSERT_NE(child, nullptr);
  // The child belongs to the thread that created it, not to its parent's, so its disappearance
  // below is due to the parent and not to its own thread.
  EXPECT_EQ(GetWindowThreadProcessId(child, nullptr), GetCurrentThreadId());
  SetEvent(finish);
  // The windows are checked only once the thread has ended, as that end is what destroys them.
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  for (HANDLE h : {thread, made, finish}) CloseHandle(h);
}

}  // namespace
