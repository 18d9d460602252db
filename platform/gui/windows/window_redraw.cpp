// RedrawWindow over a window and the children it reaches.
#include "platform/gui/windows/window_redraw.h"

#include <algorithm>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/gdi/window_painting.h"

using namespace plx::platform::detail;

namespace {

// The windows a redraw reaches, each before its children, with the part of `area` (screen coordinates; NULL:
// everything) over each one's client area, in its client coordinates.
struct reached {
  HWND window;
  RECT part;
};

void reach(HWND window, const RECT* area, UINT flags, std::vector<reached>& out) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return;
  RECT part{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (area) {
    RECT overlap{};
    if (!IntersectRect(&overlap, area, &w->client)) return;
    OffsetRect(&overlap, -w->client.left, -w->client.top);
    part = overlap;
  }
  out.push_back({window, part});
  const bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!children) return;
  for (HWND child : children_of(window)) reach(child, area, flags, out);
}

}  // namespace

BOOL WINAPI RedrawWindow(HWND window, const RECT* update, HRGN region, UINT flags) {
  const std::optional<created_window> w = window ? find_created_window(window) : std::nullopt;
  if (!w) {
    if (window) {
      set_not_created_error(window);
    } else {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return FALSE;
  }
  RECT given{};
  const bool limited = update || (region && GetRgnBox(region, &given) != ERROR_REGION);
  if (update) given = *update;
  RECT area = given;
  OffsetRect(&area, w->client.left, w->client.top);
  std::vector<reached> targets;
  reach(window, limited ? &area : nullptr, flags, targets);
  for (const reached& t : targets) {
    if (flags & RDW_INVALIDATE) {
      invalidate_window(t.window, &t.part, (flags & RDW_ERASE) && !(flags & RDW_NOERASE));
      if ((flags & RDW_FRAME) && !(flags & RDW_NOFRAME)) SendMessageW(t.window, WM_NCPAINT, 1, 0);
    } else if (flags & RDW_VALIDATE) {
      ValidateRect(t.window, &t.part);
    }
    if (flags & RDW_NOERASE) change_window(t.window, [](created_window& c) { c.erase = false; });
  }
  for (const reached& t : targets) {
    if (flags & RDW_UPDATENOW) {
      UpdateWindow(t.window);
    } else if (flags & RDW_ERASENOW) {
      GetUpdateRect(t.window, nullptr, TRUE);
    }
  }
  return TRUE;
}
