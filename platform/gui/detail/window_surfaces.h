// The pixels behind windows of this process: GDI keeps one surface per window that a device context was taken
// for (GetDC, BeginPaint), sized to the window's client area, and one of the whole window for GetWindowDC
// (the frame WM_NCPAINT draws). The windows drop a window's surfaces when it is destroyed.
//
// Thread safety: any thread.
#pragma once

#include <memory>

#include "platform/base/types.h"

namespace plx::platform::detail {

struct surface;

void forget_window_surface(HWND window);
// A copy of the window's frame surface (window coordinates) as last drawn; null when none was.
std::shared_ptr<surface> window_frame_surface(HWND window);
// Whether the window's frame surface exists at this size, without copying it.
bool window_frame_sized(HWND window, LONG width, LONG height);
// The plain frame DefWindowProcW draws for WM_NCPAINT into the frame surface: a one-pixel dark border, the
// frame's face colour outside the client area and, for WS_CAPTION, a caption bar with the window text.
// Nothing for a window without a frame.
void paint_plain_frame(HWND window);

}  // namespace plx::platform::detail
