// The pixels behind windows of this process: GDI keeps one surface per window that a device context was taken
// for (GetDC, BeginPaint), sized to the window's client area. The windows drop a window's surface when it is
// destroyed.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

namespace plx::platform::detail {

void forget_window_surface(HWND window);

}  // namespace plx::platform::detail
