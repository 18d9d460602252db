// Regions and window regions: rectangular and round-cornered regions (GDI objects, deleted with
// DeleteObject), and the region a window is cut to. A window owns the region SetWindowRgn gives it: the
// handle is taken out of the caller's hands (DeleteObject on it then fails) and the shape is kept with the
// window until another region replaces it or the window goes. Hit tests and WindowFromPoint honour it.
//
// Thread safety: any thread may call.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/desktops/windows_desktop.h"

struct HRGN__;
using HRGN = HRGN__*;

constexpr int COMPLEXREGION = 3;
constexpr DWORD OBJ_REGION = 8;

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
// Corners rounded by ellipses `ellipse_width` wide and `ellipse_height` high.
HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipse_width, int ellipse_height);
// The bounding box: NULLREGION for an empty region, SIMPLEREGION for a rectangle, COMPLEXREGION for a round
// one; ERROR_REGION for a handle that names no region.
int WINAPI GetRgnBox(HRGN region, LPRECT box);
BOOL WINAPI PtInRegion(HRGN region, int x, int y);
// `region` in window coordinates (NULL: none); `redraw` invalidates the window. The region handle passes to
// the window.
int WINAPI SetWindowRgn(HWND window, HRGN region, BOOL redraw);

namespace plx::platform::detail {

// A region's shape: a rectangle whose corners are cut by an ellipse of `corner_width` × `corner_height`.
struct region_shape {
  RECT box{};
  LONG corner_width = 0;
  LONG corner_height = 0;
};

bool region_contains(const region_shape& shape, POINT p);
// GetRgnBox's answer for a shape.
int region_complexity(const region_shape& shape);

}  // namespace plx::platform::detail
