// Painting created windows: update rectangles, UpdateWindow, BeginPaint's device context drawing into the
// window, and the overlay's whole life on a thread of its own while another thread waits for it.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/gdi/gdi.h"
#include "platform/modules/modules.h"
#include "platform/objects/objects.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/gdi/window_painting.h"
#include "tests/support/screen_fixture.h"

namespace {

using namespace plx::testing;

constexpr int k_width = 16;
constexpr int k_height = 8;

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

COLORREF picture(int x, int y) { return RGB(static_cast<BYTE>(15 * x), static_cast<BYTE>(30 * y), 77); }

// A small screen showing picture() and one described window.
class window_painting_test : public window_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    plx::testing::small_display(p, k_width, k_height);
    p.document["desktop"]["windows"].append(Json::Value(Json::objectValue));
    return p;
  }
  void SetUp() override {
    window_test::SetUp();
    plx::testing::paint_screen(k_width, k_height, picture);
  }
};

RECT update_of(HWND w) {
  RECT r{-1, -1, -1, -1};
  GetUpdateRect(w, &r, FALSE);
  return r;
}

TEST_F(window_painting_test, TheUpdateRectangleBoundsWhatWasInvalidatedAndShrinksWhereValidated) {
  const HWND w = make_window(WS_POPUP, RECT{0, 0, 100, 50});
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  struct step {
    bool invalidate;
    const RECT* rect;
    RECT update_after;
  };
  const RECT a{10, 10, 20, 20}, b{30, 5, 40, 15}, outside{90, 40, 300, 300}, top{0, 0, 100, 8}, middle{0, 12, 100, 14},
      left{0, 0, 35, 50}, all{0, 0, 100, 50};
  const step steps[] = {
      {true, &a, {10, 10, 20, 20}},    {true, &b, {10, 5, 40, 20}},        {true, &outside, {10, 5, 100, 50}},
      {false, &top, {10, 8, 100, 50}}, {false, &middle, {10, 8, 100, 50}}, {false, &left, {35, 8, 100, 50}},
      {false, &all, {0, 0, 0, 0}},     {true, nullptr, {0, 0, 100, 50}},   {false, nullptr, {0, 0, 0, 0}},
  };
  for (const step& s : steps) {
    ASSERT_TRUE(s.invalidate ? InvalidateRect(w, s.rect, FALSE) : ValidateRect(w, s.rect));
    EXPECT_TRUE(same(update_of(w), s.update_after)) << s.update_after.left << "," << s.update_after.top << ","
                                                    << s.update_after.right << "," << s.update_after.bottom;
  }
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));

  SetLastError(0);
  EXPECT_FALSE(InvalidateRect(enumerated().back(), nullptr, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "another program's window";
  EXPECT_FALSE(InvalidateRect(nullptr, nullptr, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(w);
}

TEST_F(window_painting_test, UpdateWindowPaintsAVisibleInvalidWindowAtOnce) {
  const HWND w = make_window();
  ASSERT_NE(w, nullptr);
  InvalidateRect(w, nullptr, FALSE);
  forget_received();
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_TRUE(received(w).empty()) << "hidden";
  ShowWindow(w, SW_SHOWNA);
  forget_received();
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_EQ(message_values(w), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND})) << "DefWindowProcW's BeginPaint erases";
  forget_received();
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_TRUE(received(w).empty()) << "validated by the first";
  DestroyWindow(w);
}

TEST_F(window_painting_test, BeginPaintDrawsIntoTheWindow) {
  const HWND w = make_window(WS_POPUP | WS_VISIBLE, RECT{2, 1, 2 + k_width, 1 + k_height});
  ASSERT_NE(w, nullptr);
  const RECT part{3, 2, 9, 6};
  ValidateRect(w, nullptr);
  InvalidateRect(w, &part, TRUE);
  forget_received();

  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(w, &paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(paint.hdc, dc);
  EXPECT_TRUE(same(paint.rcPaint, part));
  EXPECT_TRUE(paint.fErase) << "DefWindowProcW answered WM_ERASEBKGND with 0";
  const std::vector<recorded_message> got = received(w);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_ERASEBKGND);
  EXPECT_EQ(got[0].wparam, reinterpret_cast<WPARAM>(dc));
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE)) << "BeginPaint validates";

  // The screen, as the overlay copies it, lands in the client area, inside the update rectangle only.
  const HDC screen = GetDC(nullptr);
  ASSERT_TRUE(BitBlt(dc, 0, 0, k_width, k_height, screen, 0, 0, SRCCOPY));
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(EndPaint(w, &paint));
  EXPECT_EQ(ReleaseDC(w, dc), 0) << "EndPaint released it";

  const HDC check = GetDC(w);
  ASSERT_NE(check, nullptr);
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      const bool inside = PtInRect(&part, POINT{x, y});
      ASSERT_EQ(GetPixel(check, x, y), inside ? picture(x, y) : RGB(0, 0, 0)) << x << "," << y;
    }
  }
  ReleaseDC(w, check);
  DestroyWindow(w);
  SetLastError(0);
  EXPECT_EQ(BeginPaint(w, &paint), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A parent that clips its children does not draw over the visible ones, BeginPaint or not; one that does not
// clip them draws everywhere.
TEST_F(window_painting_test, AWindowThatClipsItsChildrenDrawsAroundTheVisibleOnes) {
  struct clip_case {
    LONG parent_style;
    bool child_visible;
    bool holes;
  };
  for (const clip_case& k : {clip_case{WS_CLIPCHILDREN, true, true}, {WS_CLIPCHILDREN, false, false},
                             {0, true, false}}) {
    const HWND parent = make_window(WS_POPUP | WS_VISIBLE | k.parent_style, RECT{0, 0, 40, 30});
    ASSERT_NE(parent, nullptr);
    const HWND child = CreateWindowExW(0, recorder_class(), L"", WS_CHILD | (k.child_visible ? WS_VISIBLE : 0), 5,
                                       6, 10, 8, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    const HDC dc = GetDC(parent);
    ASSERT_TRUE(PatBlt(dc, 0, 0, 40, 30, WHITENESS));
    EXPECT_EQ(k.holes ? CLR_INVALID : RGB(255, 255, 255), GetPixel(dc, 5, 6));
    ReleaseDC(parent, dc);
    const HDC check = GetDC(child);  // the child's own surface is untouched either way
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(check, 0, 0));
    ReleaseDC(child, check);

    ValidateRect(parent, nullptr);
    const RECT part{0, 0, 20, 10};
    InvalidateRect(parent, &part, FALSE);
    PAINTSTRUCT paint{};
    const HDC painting = BeginPaint(parent, &paint);
    ASSERT_NE(painting, nullptr);
    ASSERT_TRUE(PatBlt(painting, 0, 0, 40, 30, BLACKNESS));
    EndPaint(parent, &paint);
    const HDC after = GetDC(parent);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const bool in_child = x >= 5 && x < 15 && y >= 6 && y < 14;
        const bool black = PtInRect(&part, POINT{x, y}) && !(k.holes && in_child);
        if (k.holes && in_child) continue;  // this context cannot read there either
        ASSERT_EQ(black ? RGB(0, 0, 0) : RGB(255, 255, 255), GetPixel(after, x, y)) << x << "," << y;
      }
    }
    ReleaseDC(parent, after);
    DestroyWindow(parent);
  }
}

// The overlay as the system component shows it: a class of its own, a pop-up tool window that never
// activates, made, shown, painted with a screenshot and destroyed on a thread of its own, while the thread
// that started it dispatches its own messages until the overlay's thread has ended.
struct overlay {
  HWND made = nullptr;
  COLORREF painted[k_height][k_width] = {};
  BOOL unregistered = FALSE;
};

std::map<HWND, overlay*>& overlays() {
  static auto* m = new std::map<HWND, overlay*>;
  return *m;
}

constexpr UINT k_finish = WM_USER + 20;
constexpr UINT k_shown = WM_APP + 1;    // to the starting thread: lParam the window
constexpr UINT k_painted = WM_APP + 2;  // to the starting thread

DWORD g_starter = 0;

LRESULT CALLBACK overlay_procedure(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      overlays()[w] = static_cast<overlay*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      return 0;
    case WM_DESTROY:
      overlays().erase(w);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATEANDEAT;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = BeginPaint(w, &paint);
      const HDC screen = GetDC(nullptr);
      const HDC shot = CreateCompatibleDC(screen);
      const HBITMAP bitmap = CreateCompatibleBitmap(screen, k_width, k_height);
      const HGDIOBJ previous = SelectObject(shot, bitmap);
      BitBlt(shot, 0, 0, k_width, k_height, screen, 0, 0, SRCCOPY);
      BitBlt(dc, 0, 0, k_width, k_height, shot, 0, 0, SRCCOPY);
      SelectObject(shot, previous);
      DeleteObject(bitmap);
      DeleteDC(shot);
      ReleaseDC(nullptr, screen);
      EndPaint(w, &paint);
      overlay* o = overlays().at(w);
      const HDC check = GetDC(w);
      for (int y = 0; y < k_height; ++y) {
        for (int x = 0; x < k_width; ++x) o->painted[y][x] = GetPixel(check, x, y);
      }
      ReleaseDC(w, check);
      PostThreadMessageW(g_starter, k_painted, 0, 0);
      return 0;
    }
    case k_finish:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(w, message, wparam, lparam);
  }
}

DWORD WINAPI overlay_thread(LPVOID parameter) {
  auto* o = static_cast<overlay*>(parameter);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = overlay_procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"Plx.Test.Overlay";
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 1;
  const HWND w = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"Plx.Test.Overlay", L"",
                                 static_cast<DWORD>(WS_POPUP), 0, 0, k_width, k_height, nullptr, nullptr, instance, o);
  if (!w) return 2;
  o->made = w;
  ShowWindow(w, SW_SHOW);
  PostThreadMessageW(g_starter, k_shown, 0, reinterpret_cast<LPARAM>(w));
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DestroyWindow(w);
  o->unregistered = UnregisterClassW(L"Plx.Test.Overlay", instance);
  return 0;
}

TEST_F(window_painting_test, TheDefaultEraseFillsTheClientAreaWithTheClassBrush) {
  const COLORREF colour = RGB(10, 20, 30);
  const HBRUSH brush = CreateSolidBrush(colour);
  struct row {
    const wchar_t* class_name;
    HBRUSH background;
    BOOL erase_left;  // PAINTSTRUCT.fErase: the background still wants erasing
    bool filled;
  };
  const row rows[] = {
      {L"Plx.Test.Brushed", brush, FALSE, true},
      {L"Plx.Test.SystemColour", reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(5 + 1)), TRUE, false},
      {L"Plx.Test.Unbrushed", nullptr, TRUE, false},
  };
  for (const row& r : rows) {
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.lpszClassName = r.class_name;
    c.hbrBackground = r.background;
    ASSERT_NE(RegisterClassW(&c), 0) << GetLastError();
    const HWND w = CreateWindowExW(0, r.class_name, L"", WS_POPUP | WS_VISIBLE, 0, 0, k_width, k_height, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ValidateRect(w, nullptr);
    InvalidateRect(w, nullptr, TRUE);
    PAINTSTRUCT paint{};
    ASSERT_NE(BeginPaint(w, &paint), nullptr);
    EXPECT_EQ(paint.fErase, r.erase_left);
    EndPaint(w, &paint);
    const HDC check = GetDC(w);
    for (const POINT p : {POINT{0, 0}, POINT{k_width - 1, k_height - 1}, POINT{k_width / 2, k_height / 3}}) {
      EXPECT_EQ(GetPixel(check, p.x, p.y) == colour, r.filled) << p.x << "," << p.y;
    }
    ReleaseDC(w, check);
    DestroyWindow(w);
    UnregisterClassW(r.class_name, nullptr);
  }
  DeleteObject(brush);
}

TEST_F(window_painting_test, TheOverlayPaintsOnItsOwnThreadWhileItsStarterDispatches) {
  g_starter = GetCurrentThreadId();
  MSG msg{};
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the overlay posts to this thread
  overlay o;
  HANDLE thread = CreateThread(nullptr, 0, overlay_thread, &o, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  LRESULT activation = 0;
  bool quit = false;
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      if (msg.message == k_shown) {
        const auto w = reinterpret_cast<HWND>(msg.lParam);
        EXPECT_EQ(enumerated().front(), w);
        EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), GetThreadId(thread));
        EXPECT_EQ(GetWindowLongW(w, GWL_EXSTYLE), WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
        EXPECT_TRUE(IsWindowVisible(w));
        activation = SendMessageW(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(w), 0);
      }
      if (msg.message == k_painted) PostMessageW(o.made, k_finish, 0, 0);
      DispatchMessageW(&msg);
    }
    if (quit || MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
  }
  DWORD code = 99;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(activation, MA_NOACTIVATEANDEAT);
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) ASSERT_EQ(o.painted[y][x], picture(x, y)) << x << "," << y;
  }
  EXPECT_FALSE(IsWindow(o.made));
  EXPECT_TRUE(overlays().empty());
  EXPECT_TRUE(o.unregistered);
  CloseHandle(thread);
}

}  // namespace
