// WM_NCPAINT's plain frame: border, frame face and a caption bar carrying the window text, drawn into the
// window's frame surface and nowhere in its client area.
#include <gtest/gtest.h>

#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/window_surfaces.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/gdi/window_painting.h"
#include "platform/gui/tests/window_test_support.h"

namespace {

using namespace plx::testing;

class window_frame_test : public window_test {};

constexpr COLORREF k_border = RGB(96, 96, 96);
constexpr COLORREF k_face = RGB(240, 240, 240);
constexpr COLORREF k_caption = RGB(0, 84, 166);

TEST_F(window_frame_test, TheDefaultFrameHasABorderAndACaptionWithTheWindowText) {
  const HWND w = CreateWindowExW(0, recorder_class(), L"Hello", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(nullptr, plx::platform::detail::window_frame_surface(w)) << "no frame drawn yet";
  forget_received();
  EXPECT_EQ(0, SendMessageW(w, WM_NCPAINT, 1, 0));
  ASSERT_EQ(message_values(w), std::vector<UINT>{WM_NCPAINT});

  RECT window{}, client{};
  GetWindowRect(w, &window);
  GetClientRect(w, &client);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  const int left = origin.x - window.left, top = origin.y - window.top;  // the client area in the frame
  ASSERT_GT(top, k_caption_height);

  const HDC dc = GetWindowDC(w);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(k_border, GetPixel(dc, 0, 0));
  EXPECT_EQ(k_border, GetPixel(dc, 199, 99));
  EXPECT_EQ(k_face, GetPixel(dc, 3, 50)) << "the thick frame's face";
  EXPECT_EQ(k_face, GetPixel(dc, 100, 97));
  const int caption_top = top - k_caption_height;
  EXPECT_EQ(k_caption, GetPixel(dc, 190, caption_top + 2));
  // The title's pixels lie in the caption's left part and nowhere else differ from the caption colour.
  int text = 0;
  for (int y = caption_top; y < top; ++y) {
    for (int x = left; x < left + client.right; ++x) {
      if (GetPixel(dc, x, y) == k_caption) continue;
      ++text;
      ASSERT_LT(x, left + 60) << x << "," << y;
    }
  }
  EXPECT_GT(text, 10);
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, left + 5, top + 5)) << "the client area is left to WM_PAINT";
  EXPECT_EQ(1, ReleaseDC(w, dc));
  // What a window's picture composes: the frame surface as drawn, of the window's size.
  const std::shared_ptr<plx::platform::detail::surface> frame = plx::platform::detail::window_frame_surface(w);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(200, frame->width);
  EXPECT_EQ(100, frame->height);
  EXPECT_EQ(k_border, plx::platform::detail::color_from_device(frame->at(0, 0), frame->bits));
  EXPECT_EQ(k_caption, plx::platform::detail::color_from_device(frame->at(190, caption_top + 2), frame->bits));

  const HDC inside = GetDC(w);
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(inside, 0, 0)) << "the client surface is untouched";
  ReleaseDC(w, inside);
  DestroyWindow(w);
}

TEST_F(window_frame_test, AWindowWithoutAFrameGetsNone) {
  const HWND w = make_window(WS_POPUP, RECT{0, 0, 30, 20});
  ASSERT_NE(w, nullptr);
  SendMessageW(w, WM_NCPAINT, 1, 0);
  const HDC dc = GetWindowDC(w);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 0, 0));
  ReleaseDC(w, dc);
  EXPECT_EQ(nullptr, GetWindowDC(reinterpret_cast<HWND>(0x7777)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  DestroyWindow(w);
}

}  // namespace
