// The dialog under real mouse input: its HTML caption drags it while the content and the caption's buttons
// do not, the edges and corners of a resizable dialog size it, the caption's double click maximises and
// restores it with the button's picture following, and its tracking sizes come from the work area and the
// page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gui_input.h"
#include "ui/tests/dialog/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;
using plx::testing::mouse_at;
using plx::testing::pump_messages;

constexpr UINT kFrameless = PxHtm_Dialog::kFrameless;
constexpr UINT kResizable = PxHtm_Dialog::kResizable;

std::string text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

RECT offset(RECT r, LONG dx, LONG dy) {
  OffsetRect(&r, dx, dy);
  return r;
}

class dialog_mouse_test : public dialog_test {
 protected:
  // Presses the left button at screen point `from`, moves by `by` in two steps and releases. A press that
  // starts a move or sizing loop gets the rest once the loop runs (events entered before it are routed by
  // the cursor's place); one that does not gets it after its own messages ran.
  void drag(POINT from, POINT by) {
    const POINT half{from.x + by.x / 2, from.y + by.y / 2};
    const POINT end{from.x + by.x, from.y + by.y};
    INPUT press = mouse_at(from, MOUSEEVENTF_LEFTDOWN, time_);
    std::vector<INPUT> rest = {mouse_at(half, 0, time_ + 50), mouse_at(end, MOUSEEVENTF_LEFTUP, time_ + 100)};
    time_ += 1000;  // never a double click with the gesture before
    dialog().after_loop_entry = rest;
    ASSERT_EQ(SendInput(1, &press, sizeof(INPUT)), 1u);
    pump_messages();
    if (!dialog().after_loop_entry.empty()) {  // no loop took the press
      dialog().after_loop_entry.clear();
      ASSERT_EQ(SendInput(2, rest.data(), sizeof(INPUT)), 2u);
      pump_messages();
    }
  }
  void double_click(POINT at) {
    INPUT clicks[] = {mouse_at(at, MOUSEEVENTF_LEFTDOWN, time_), mouse_at(at, MOUSEEVENTF_LEFTUP, time_ + 10),
                      mouse_at(at, MOUSEEVENTF_LEFTDOWN, time_ + 100), mouse_at(at, MOUSEEVENTF_LEFTUP, time_ + 110)};
    time_ += 1000;
    ASSERT_EQ(SendInput(4, clicks, sizeof(INPUT)), 4u);
    pump_messages();
  }
  DWORD time_ = 1000;
};

TEST_F(dialog_mouse_test, TheHtmlCaptionDragsTheWindowItsButtonsAndTheContentDoNot) {
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  struct row {
    const char* what;
    POINT client;
    bool drags;
  };
  const row rows[] = {
      {"the caption's free part", {390, 20}, true},
      {"the title inside the caption", centre_of(L"title"), true},
      {"dlg_content", centre_of(L"dlg_content"), false},
      {"close", centre_of(L"close"), false},
      {"minimize", centre_of(L"minimize"), false},
      {"help", centre_of(L"help"), false},
      {"maximize_restore", centre_of(L"maximize_restore"), false},
      {"click_logo", centre_of(L"click_logo"), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_GE(r.client.x, 0) << "the element is laid out";
    const RECT before = window_rect();
    const int loops = dialog().loops_ended;
    const int releases = dialog().releases;
    drag(to_screen(r.client), {30, 20});
    if (r.drags) {
      EXPECT_EQ(dialog().loops_ended, loops + 1) << "the move loop ran";
      EXPECT_EQ(text(window_rect()), text(offset(before, 30, 20)));
    } else {
      EXPECT_EQ(dialog().releases, releases + 1) << "the release reached the page";
      EXPECT_EQ(text(window_rect()), text(before));
    }
  }
}

TEST_F(dialog_mouse_test, TheEdgesAndCornersOfAResizableDialogSizeIt) {
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless | kResizable), nullptr);
  constexpr LONG kMiddle = 10000;
  struct row {
    const char* what;
    POINT grip;  // from the window's left and top edges; negative: from its right and bottom edges
    POINT by;
    RECT change;  // added to the edges
  };
  const row rows[] = {
      {"top-left corner", {10, 10}, {-20, -10}, {-20, -10, 0, 0}},
      {"top-right corner", {-10, 11}, {15, -5}, {0, -5, 15, 0}},
      {"bottom-left corner", {11, -10}, {-10, 12}, {-10, 0, 0, 12}},
      {"bottom-right corner", {-12, -12}, {25, 15}, {0, 0, 25, 15}},
      {"top edge", {kMiddle, 5}, {0, -20}, {0, -20, 0, 0}},
      {"bottom edge", {kMiddle, -6}, {0, 20}, {0, 0, 0, 20}},
      {"right edge", {-5, kMiddle}, {20, 0}, {0, 0, 20, 0}},
      {"left edge", {6, kMiddle}, {-20, 0}, {-20, 0, 0, 0}},
  };
  const auto at = [](LONG low, LONG high, LONG offset) {
    return offset == kMiddle ? (low + high) / 2 : offset < 0 ? high + offset : low + offset;
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const RECT before = window_rect();
    const int loops = dialog().loops_ended;
    drag({at(before.left, before.right, r.grip.x), at(before.top, before.bottom, r.grip.y)}, r.by);
    EXPECT_EQ(dialog().loops_ended, loops + 1) << "the sizing loop ran";
    const RECT expected{before.left + r.change.left, before.top + r.change.top, before.right + r.change.right,
                        before.bottom + r.change.bottom};
    EXPECT_EQ(text(window_rect()), text(expected));
  }
}

TEST_F(dialog_mouse_test, OverlappingZonesAnswerByTheirOrder) {
  struct row {
    const char* what;
    UINT style;
    SIZE size;
    POINT at;  // from the window's top-left corner
    LRESULT hit;
  };
  const row rows[] = {
      {"a low window: top over bottom", kFrameless | kResizable, {200, 10}, {100, 5}, HTTOP},
      {"a narrow window: right over left", kFrameless | kResizable, {10, 200}, {5, 100}, HTRIGHT},
      {"a corner needs both distances within 12", kFrameless | kResizable, {300, 300}, {12, 12}, HTTOPLEFT},
      {"13 from the side is the top edge", kFrameless | kResizable, {300, 300}, {13, 6}, HTTOP},
      {"6 from the right is no edge, 6 from the left is", kFrameless | kResizable, {300, 300}, {293, 150}, HTCLIENT},
      {"6 from the left", kFrameless | kResizable, {300, 300}, {6, 150}, HTLEFT},
      {"a dialog that is not resizable has no zones", kFrameless, {400, 300}, {390, 2}, HTCAPTION},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", r.style), nullptr);
    const RECT w = window_rect();
    dialog().MoveWindow(w.left, w.top, r.size.cx, r.size.cy, FALSE);
    EXPECT_EQ(SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(w.left + r.at.x, w.top + r.at.y)), r.hit);
  }
}

TEST_F(dialog_mouse_test, TheCaptionsDoubleClickMaximisesAndRestoresWithTheButtonsPicture) {
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless | kResizable), nullptr);
  const RECT normal = window_rect();
  double_click(to_screen({390, 20}));
  EXPECT_TRUE(IsZoomed(hwnd()));
  EXPECT_EQ(attribute(L"maximize_restore", "image"), L"restore");
  EXPECT_EQ(text(window_rect()), text(work_area())) << "maximised to the work area";
  double_click(to_screen({390, 20}));
  EXPECT_FALSE(IsZoomed(hwnd()));
  EXPECT_EQ(attribute(L"maximize_restore", "image"), L"maximize");
  EXPECT_EQ(text(window_rect()), text(normal));

  dialog().ShowWindow(SW_MAXIMIZE);
  EXPECT_EQ(attribute(L"maximize_restore", "image"), L"restore") << "any maximising shows the restore picture";
  dialog().ShowWindow(SW_RESTORE);
  EXPECT_EQ(attribute(L"maximize_restore", "image"), L"maximize");
}

TEST_F(dialog_mouse_test, TrackingSizesComeFromTheWorkAreaAndWithTheOptionFromThePage) {
  struct row {
    const char* what;
    const wchar_t* page;
    bool option;
    POINT min_track;  // from a proposal of {1, 2}
  };
  // The plain page holds a box of 320 x 200, so its height for any width is 200.
  const row rows[] = {
      {"without the option the proposal stands", L"IDR_HTM_DLG_CAPTION", false, {1, 2}},
      {"with it and a caption: the page's minimum size", L"IDR_HTM_DLG_CAPTION", true, {400, 300}},
      {"with it and no caption: only the height, for the proposed width", L"IDR_HTM_DLG_PLAIN", true, {1, 200}},
  };
  const RECT area = work_area();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(open(r.page, kFrameless), nullptr);
    dialog().m_MinimumSizeOption = r.option;
    MINMAXINFO info{};
    info.ptMinTrackSize = {1, 2};
    SendMessageW(hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxSize.x, area.right - area.left);
    EXPECT_EQ(info.ptMaxSize.y, area.bottom - area.top);
    EXPECT_EQ(info.ptMaxPosition.x, area.left);
    EXPECT_EQ(info.ptMaxPosition.y, area.top);
    EXPECT_EQ(info.ptMinTrackSize.x, r.min_track.x);
    EXPECT_EQ(info.ptMinTrackSize.y, r.min_track.y);
  }
}

}  // namespace
