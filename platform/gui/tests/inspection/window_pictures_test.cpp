// Window pictures within the process: the pending paint runs first, children sit at their places and hidden
// ones are left out, regions cut the picture; and the published records follow the window's changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/gui/detail/session_windows.h"
#include "platform/gui/inspection/window_pictures.h"
#include "platform/gui/tests/inspection/paint_support.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::picture;
using plx::platform::picture_status;
using plx::platform::window_picture;

constexpr std::uint32_t k_red = 0xFFFF0000u;
constexpr std::uint32_t k_blue = 0xFF0000FFu;

using plx::testing::fill;

int g_paints = 0;

// Red all over, counting its paints.
LRESULT CALLBACK red_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    ++g_paints;
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    RECT r{};
    GetClientRect(window, &r);
    fill(dc, 0, 0, r.right, r.bottom, RGB(255, 0, 0));
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK blue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    fill(dc, 0, 0, 100, 100, RGB(0, 0, 255));
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class WindowPictures : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    const std::pair<const wchar_t*, WNDPROC> classes[] = {{L"CRed", red_procedure}, {L"CBlue", blue_procedure}};
    for (auto [name, procedure] : classes) {
      WNDCLASSW c{};
      c.lpfnWndProc = procedure;
      c.lpszClassName = name;
      RegisterClassW(&c);
    }
    g_paints = 0;
  }
  HWND make(const wchar_t* class_name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    return CreateWindowExW(0, class_name, L"pictured", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
};

TEST_F(WindowPictures, PendingPaintRunsAndChildrenSitAtTheirPlaces) {
  const HWND top = make(L"CRed", WS_POPUP | WS_VISIBLE, 10, 20, 120, 80);
  const HWND shown = make(L"CBlue", WS_CHILD | WS_VISIBLE, 30, 10, 20, 20, top);
  const HWND hidden = make(L"CBlue", WS_CHILD, 70, 40, 20, 20, top);
  ASSERT_TRUE(top && shown && hidden);
  picture p;
  ASSERT_EQ(window_picture(top, p), picture_status::ok);
  EXPECT_EQ(g_paints, 1) << "the window's pending paint ran first";
  ASSERT_EQ(p.width, 120);
  ASSERT_EQ(p.height, 80);
  EXPECT_EQ(p.at(0, 0), k_red);
  EXPECT_EQ(p.at(29, 10), k_red);
  EXPECT_EQ(p.at(30, 10), k_blue) << "the child's pending paint ran too, at its place";
  EXPECT_EQ(p.at(49, 29), k_blue);
  EXPECT_EQ(p.at(50, 30), k_red);
  EXPECT_EQ(p.at(75, 45), k_red) << "a hidden child is not in the picture";

  ASSERT_EQ(window_picture(shown, p), picture_status::ok);
  EXPECT_EQ(p.width, 20);
  EXPECT_EQ(p.at(19, 19), k_blue);
  EXPECT_EQ(window_picture(hidden, p), picture_status::not_visible);
  DestroyWindow(top);
  EXPECT_EQ(window_picture(top, p), picture_status::no_window);
}

TEST_F(WindowPictures, RegionsCutTheWindowAndItsChildren) {
  const HWND top = make(L"CRed", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
  ASSERT_TRUE(SetWindowRgn(top, CreateRoundRectRgn(0, 0, 200, 100, 52, 52), FALSE));
  // A child in the rounded corner: the parent's region cuts it too.
  const HWND child = make(L"CBlue", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top);
  ASSERT_TRUE(child);
  picture p;
  ASSERT_EQ(window_picture(top, p), picture_status::ok);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{199, 0}, std::pair{0, 99}, std::pair{199, 99}}) {
    EXPECT_EQ(p.at(x, y) >> 24, 0u) << "corner " << x << "," << y << " is cut away";
  }
  EXPECT_EQ(p.at(100, 50), k_red);
  EXPECT_EQ(p.at(15, 15), k_blue);
  EXPECT_EQ(p.at(199, 50), k_red) << "the middle of an edge stays";

  const std::filesystem::path file = machine().root() / "round.png";
  ASSERT_TRUE(plx::platform::write_png(p, file));
  picture back;
  ASSERT_TRUE(plx::platform::read_png(file, back));
  EXPECT_EQ(back.width, 200);
  EXPECT_EQ(back.at(100, 50), k_red);
  EXPECT_EQ(back.at(0, 0) >> 24, 0u);
}

// A machine whose clock runs fast, so that the wait for a blocked thread ends at once.
class BlockedThreadPictures : public plx::testing::scaled_machine_test {};

TEST_F(BlockedThreadPictures, AThreadThatDoesNotAnswerGivesTheSurfacesAsLastPainted) {
  WNDCLASSW c{};
  c.lpfnWndProc = red_procedure;
  c.lpszClassName = L"CRedBlocked";
  RegisterClassW(&c);
  g_paints = 0;
  const HANDLE painted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
  std::thread owner([&] {
    window = CreateWindowExW(0, L"CRedBlocked", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                             nullptr);
    UpdateWindow(window);
    InvalidateRect(window, nullptr, FALSE);  // a paint that stays pending while the thread is blocked
    SetEvent(painted);
    WaitForSingleObject(release, INFINITE);  // takes no messages meanwhile
    DestroyWindow(window);
  });
  ASSERT_EQ(WaitForSingleObject(painted, INFINITE), WAIT_OBJECT_0);
  picture p;
  EXPECT_EQ(window_picture(window, p), picture_status::ok);
  EXPECT_EQ(g_paints, 1) << "the pending paint did not run";
  ASSERT_EQ(p.width, 40);
  EXPECT_EQ(p.at(39, 29), k_red) << "the surface as last painted";
  SetEvent(release);
  owner.join();
  CloseHandle(painted);
  CloseHandle(release);
}

plx::platform::detail::session_window record_of(HWND window) {
  for (const auto& w : plx::platform::detail::published_windows()) {
    if (w.handle == window) return w;
  }
  ADD_FAILURE() << "no record of the window";
  return {};
}

TEST_F(WindowPictures, RecordsFollowEveryChange) {
  const HWND first = make(L"CRed", WS_POPUP, 10, 10, 50, 40);
  const HWND second = make(L"CRed", WS_POPUP, 0, 0, 10, 10);
  ASSERT_TRUE(first && second);
  auto r = record_of(first);
  EXPECT_FALSE(r.visible);
  EXPECT_EQ(r.rect.right, 60);
  EXPECT_EQ(r.rect.bottom, 50);

  ASSERT_TRUE(SetWindowPos(first, nullptr, 5, 6, 70, 80, SWP_NOZORDER));
  ShowWindow(first, SW_SHOWNOACTIVATE);
  r = record_of(first);
  EXPECT_TRUE(r.visible);
  EXPECT_EQ(r.rect.left, 5);
  EXPECT_EQ(r.rect.top, 6);
  EXPECT_EQ(r.rect.right, 75);
  EXPECT_EQ(r.rect.bottom, 86);
  EXPECT_FALSE(r.topmost);

  ASSERT_TRUE(SetWindowPos(first, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_TRUE(record_of(first).topmost);
  EXPECT_EQ(record_of(first).z, 0);
  EXPECT_EQ(record_of(second).z, 1);

  ASSERT_TRUE(SetForegroundWindow(first));
  EXPECT_TRUE(record_of(first).foreground);
  EXPECT_FALSE(record_of(second).foreground);
  ASSERT_TRUE(SetForegroundWindow(second));
  EXPECT_FALSE(record_of(first).foreground) << "the mark left the window that lost the foreground";
  EXPECT_TRUE(record_of(second).foreground);

  ShowWindow(first, SW_HIDE);
  EXPECT_FALSE(record_of(first).visible);
}

}  // namespace
