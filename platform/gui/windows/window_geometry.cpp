// SetWindowPos and its messages, the frame the styles give, style changes and finding windows by point.
#include "platform/gui/windows/window_geometry.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/gui/detail/taskbar_buttons.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/gdi/window_painting.h"

using namespace plx::platform::detail;

namespace {

// The origin of the coordinates a window's position is given in: its parent's client area, else the screen.
POINT origin_of(const created_window& w) {
  // Rectangles are stored in screen coordinates, so callers add this origin to a position. With a
  // parent client area at (100, 50), a child placed at (10, 20) lies at (110, 70).
  if (!w.parent) return POINT{0, 0};
  const std::optional<created_window> parent = find_created_window(w.parent);
  return parent ? POINT{parent->client.left, parent->client.top} : POINT{0, 0};
}

LONG width_of(const RECT& r) { return r.right - r.left; }
LONG height_of(const RECT& r) { return r.bottom - r.top; }

// Moves the window's descendants by (dx, dy) along with it.
void carry_children(HWND window, LONG dx, LONG dy) {
  // Descendants hold screen coordinates too and would stay behind if only the parent's record
  // changed. Shifting both rectangles by the same amount keeps their frames and their positions
  // within their parents; no messages are sent.
  if (dx == 0 && dy == 0) return;
  for (HWND d : descendants_of(window)) {
    change_window(d, [&](created_window& c) {
      OffsetRect(&c.rect, dx, dy);
      OffsetRect(&c.client, dx, dy);
    });
  }
}

void apply_z_order(const created_window& w, HWND after, UINT flags) {
  if (flags & SWP_NOZORDER) return;
  const bool top_level = !w.parent;
  // Passed to place_in_z_order in each case below; false for children and under SWP_NOOWNERZORDER.
  const bool lift = top_level && !(flags & SWP_NOOWNERZORDER);
  if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    // Children have no topmost band, so these two values leave a child's order alone.
    if (!top_level) return;
    const bool topmost = after == HWND_TOPMOST;
    change_window(w.handle, [&](created_window& c) {
      c.ex_style = topmost ? c.ex_style | WS_EX_TOPMOST : c.ex_style & ~WS_EX_TOPMOST;
    });
    place_in_z_order(w.handle, nullptr, false, lift);
  } else if (after == HWND_BOTTOM) {
    // The bottom of all: a topmost window leaves its band.
    if (top_level) change_window(w.handle, [](created_window& c) { c.ex_style &= ~WS_EX_TOPMOST; });
    place_in_z_order(w.handle, nullptr, true, lift);
  } else if (after == HWND_TOP) {
    // HWND_TOP leaves WS_EX_TOPMOST as it is, so the window rises without changing band.
    place_in_z_order(w.handle, nullptr, false, lift);
  } else if (after != w.handle) {
    // Below `after`, and in its band.
    const std::optional<created_window> a = find_created_window(after);
    if (top_level && a) {
      const LONG band = a->ex_style & WS_EX_TOPMOST;
      // The neighbour's bit is copied either way: behind a topmost window this one becomes
      // topmost, behind an ordinary one it stops being topmost. When `after` is not a created
      // window, the bit stays as it was.
      change_window(w.handle, [&](created_window& c) { c.ex_style = (c.ex_style & ~WS_EX_TOPMOST) | band; });
    }
    place_in_z_order(w.handle, after, false, lift);
  }
}

// Whether `after` may be named: a special value, or a sibling of `w`.
bool valid_insert_after(const created_window& w, HWND after) {
  if (after == HWND_TOP || after == HWND_BOTTOM || after == HWND_TOPMOST || after == HWND_NOTOPMOST) return true;
  const std::optional<created_window> a = find_created_window(after);
  if (!a) return !w.parent && IsWindow(after);  // a described window: the created ones lie above it anyway
  // Two top-level windows both have a null parent, so they count as siblings here.
  return a->parent == w.parent;
}

// Whether `p` (screen coordinates) lies in the window's region, when it has one.
bool in_region(const created_window& w, POINT p) {
  // Regions are kept relative to the window's top-left corner: screen point (130, 90) in a window
  // at (100, 50) is tested as (30, 40).
  return !w.region || region_contains(*w.region, POINT{p.x - w.rect.left, p.y - w.rect.top});
}

// Whether the window can be found at `p`: visible, and `p` inside its rectangle and region.
bool shown_at(const created_window& w, POINT p) {
  // PtInRect leaves out the right and bottom edges, so adjoining windows never both claim a point.
  // Only the window's own WS_VISIBLE is read; window_from_point_on covers the ancestors by
  // descending only through shown windows.
  return (w.style & WS_VISIBLE) && PtInRect(&w.rect, p) && in_region(w, p);
}

// The part of the window under `p` (screen coordinates) by its styles; a thick frame's corners reach a
// caption's height along each edge.
LRESULT hit_test(const created_window& w, POINT p) {
  if (!PtInRect(&w.rect, p) || !in_region(w, p)) return HTNOWHERE;
  // From here on the point is known to lie in the frame, which lets the tests below look at single
  // edges.
  if (PtInRect(&w.client, p)) return HTCLIENT;
  if (w.style & WS_THICKFRAME) {
    const RECT& r = w.rect;
    const bool left = p.x < r.left + k_frame_width;
    // The right edge is exclusive, so the last column is r.right - 1 and the comparison includes
    // equality. The bottom works the same way.
    const bool right = p.x >= r.right - k_frame_width;
    const bool top = p.y < r.top + k_frame_width;
    const bool bottom = p.y >= r.bottom - k_frame_width;
    const bool near_left = p.x < r.left + k_caption_height;
    const bool near_right = p.x >= r.right - k_caption_height;
    const bool near_top = p.y < r.top + k_caption_height;
    const bool near_bottom = p.y >= r.bottom - k_caption_height;
    // Corners come before edges, because a corner point also passes an edge test and would
    // otherwise resize in one direction only.
    if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both must be set; a plain
  // border alone is no caption. Thick-frame edges have already answered, leaving only the strip
  // above the client area.
  if ((w.style & WS_CAPTION) == WS_CAPTION && p.y < w.client.top) return HTCAPTION;
  return HTBORDER;
}

}  // namespace

namespace plx::platform::detail {

// Works on any coordinate origin, since it only insets the given rectangle. A 100 by 80 window at
// (0, 0) with WS_BORDER alone gets the client area (1, 1, 99, 79).
RECT client_from_styles(const RECT& r, LONG style) {
  RECT c = r;
  LONG edge = 0;
  if (style & WS_THICKFRAME) {
    edge = k_frame_width;
  } else if ((style & WS_BORDER) && !(style & WS_DLGFRAME)) {
    edge = 1;
  }
  c.left += edge;
  c.top += edge;
  c.right -= edge;
  c.bottom -= edge;
  if ((style & WS_CAPTION) == WS_CAPTION) c.top += k_caption_height;
  // Keeps tiny windows from getting a negative size: a 1 by 1 window with a thin border gives left
  // 1 and right 0, and right is raised to 1, an empty width.
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

// Lets the window choose its client area through WM_NCCALCSIZE. Input and answer are in screen
// coordinates, while the message itself uses the parent's client coordinates. A window not found
// keeps the whole rectangle as client area.
RECT calculate_client(HWND window, const RECT& rect, WINDOWPOS* pos) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return rect;
  const POINT o = origin_of(*w);
  NCCALCSIZE_PARAMS params{};
  // On the way in, the three rectangles are the new window, the old window and the old client
  // area. The handler overwrites the first with the new client area.
  params.rgrc[0] = rect;
  OffsetRect(&params.rgrc[0], -o.x, -o.y);
  params.rgrc[1] = w->rect;
  OffsetRect(&params.rgrc[1], -o.x, -o.y);
  params.rgrc[2] = w->client;
  OffsetRect(&params.rgrc[2], -o.x, -o.y);
  params.lppos = pos;
  SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  RECT client = params.rgrc[0];
  OffsetRect(&client, o.x, o.y);
  // A handler may answer an inverted rectangle; raising right and bottom gives callers a width and
  // height of at least zero.
  client.right = std::max(client.right, client.left);
  client.bottom = std::max(client.bottom, client.top);
  return client;
}

LONG_PTR change_style(HWND window, int index, LONG_PTR value) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    set_not_created_error(window);
    return 0;
  }
  const LONG before = index == GWL_STYLE ? w->style : w->ex_style;
  // The WM_STYLECHANGING handler may edit styleNew, so the value stored below is read back from
  // this structure and not from `value`.
  STYLESTRUCT change{static_cast<DWORD>(before), static_cast<DWORD>(value)};
  SendMessageW(window, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
  // WS_CHILD says where the window lies in the tree, which a style change does not move.
  auto after = static_cast<LONG>(change.styleNew);
  // If a child's new style omits WS_CHILD, the bit is put back; if a top-level window's new style
  // includes it, it is removed.
  if (index == GWL_STYLE) after = (after & ~WS_CHILD) | (before & WS_CHILD);
  // WM_STYLECHANGED must report the style really stored, after the handler's edits and the
  // WS_CHILD correction.
  change.styleNew = static_cast<DWORD>(after);
  // The handler may have destroyed the window, in which case no record is left to change.
  if (!change_window(window, [&](created_window& c) { (index == GWL_STYLE ? c.style : c.ex_style) = after; })) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  SendMessageW(window, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
  return before;
}

bool default_frame_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // The default answer for each handled message, also when the window is not found. Returning true
  // means `result` holds the answer; false leaves the message to the caller.
  result = 0;
  switch (message) {
    case WM_NCCALCSIZE: {
      const std::optional<created_window> w = find_created_window(window);
      if (!w || !lparam) return true;
      // With wParam TRUE, lParam points to NCCALCSIZE_PARAMS, otherwise to a single RECT. Either
      // way the rectangle is rewritten in place from window to client area.
      RECT& r = wparam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0] : *reinterpret_cast<RECT*>(lparam);
      // A minimised window has no client area.
      r = (w->style & WS_MINIMIZE) ? RECT{r.left, r.top, r.left, r.top} : client_from_styles(r, w->style);
      return true;
    }
    case WM_NCHITTEST: {
      const std::optional<created_window> w = find_created_window(window);
      if (!w) return true;
      // These macros keep the sign, so points left of or above the primary monitor stay negative.
      const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      result = hit_test(*w, p);
      return true;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
      const std::optional<created_window> w = find_created_window(window);
      if (!w || !pos) return true;
      const POINT o = origin_of(*w);
      // WM_MOVE and WM_SIZE come only from here. A window procedure that keeps WM_WINDOWPOSCHANGED
      // to itself gets neither from SetWindowPos.
      if (!(pos->flags & SWP_NOMOVE)) {
        // Reports the client area's corner relative to the parent's client area or the screen, not
        // the corner of the frame.
        SendMessageW(window, WM_MOVE, 0, MAKELPARAM(w->client.left - o.x, w->client.top - o.y));
      }
      if (!(pos->flags & SWP_NOSIZE)) {
        const WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                            : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                       : SIZE_RESTORED;
        SendMessageW(window, WM_SIZE, kind, MAKELPARAM(width_of(w->client), height_of(w->client)));
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace plx::platform::detail

BOOL WINAPI SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  // The state before the call. Every comparison below measures against this snapshot, so it must
  // not be refreshed midway.
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    set_not_created_error(window);
    return FALSE;
  }
  if (!(flags & SWP_NOZORDER) && !valid_insert_after(*w, insert_after)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const POINT o = origin_of(*w);
  WINDOWPOS pos{window, insert_after, x, y, cx, cy, flags};
  // Unused arguments are replaced by the current values, so handlers see real numbers and the
  // rectangle below can be built without looking at the flags.
  if (flags & SWP_NOMOVE) {
    pos.x = w->rect.left - o.x;
    pos.y = w->rect.top - o.y;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = width_of(w->rect);
    pos.cy = height_of(w->rect);
  }
  // The handler may edit position, size, order and flags through `pos`. From here on the code
  // reads `pos` and no longer the arguments.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // Back to screen coordinates, with negative sizes taken as zero. With origin (100, 50), position
  // (10, 20) and size 30 by -5, the rectangle is (110, 70, 140, 70).
  RECT rect{pos.x + o.x, pos.y + o.y, pos.x + o.x + std::max(pos.cx, 0), pos.y + o.y + std::max(pos.cy, 0)};
  const bool moves = rect.left != w->rect.left || rect.top != w->rect.top;
  const bool sizes = width_of(rect) != width_of(w->rect) || height_of(rect) != height_of(w->rect);
  RECT client = w->client;
  // The window is asked only when the answer could differ; a pure z-order or visibility change
  // keeps the old client area.
  if (moves || sizes || (pos.flags & SWP_FRAMECHANGED)) client = calculate_client(window, rect, &pos);
  // Handlers have run since the lookup and may have destroyed the window, so the change can fail
  // here.
  if (!change_window(window, [&](created_window& c) {
        c.rect = rect;
        c.client = client;
      })) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Children follow the client area, not the frame: if a new border moves the client corner by one
  // pixel while the window stays put, they move by one pixel too.
  carry_children(window, client.left - w->client.left, client.top - w->client.top);
  apply_z_order(*w, pos.hwndInsertAfter, pos.flags);
  if (pos.flags & SWP_SHOWWINDOW) {
    // The visible bit is set before the window is invalidated. If both show and hide are given,
    // show wins.
    change_window(window, [](created_window& c) { c.style |= WS_VISIBLE; });
    invalidate_window(window, nullptr, true);
    announce_taskbar_button(window);
  } else if (pos.flags & SWP_HIDEWINDOW) {
    change_window(window, [](created_window& c) { c.style &= ~WS_VISIBLE; });
  }
  const bool client_moved = client.left != w->client.left || client.top != w->client.top;
  const bool client_sized = width_of(client) != width_of(w->client) || height_of(client) != height_of(w->client);
  if (!(pos.flags & SWP_NOREDRAW) && (client_sized || (pos.flags & SWP_FRAMECHANGED))) {
    invalidate_window(window, nullptr, true);
  }
  WINDOWPOS done = pos;
  // The flags now tell what happened, not what was asked. A move to the same place gains
  // SWP_NOMOVE and causes no WM_MOVE; a frame change that shrinks the client area loses
  // SWP_NOSIZE, so WM_SIZE goes out.
  done.flags = client_moved || moves ? done.flags & ~SWP_NOMOVE : done.flags | SWP_NOMOVE;
  done.flags = client_sized || sizes ? done.flags & ~SWP_NOSIZE : done.flags | SWP_NOSIZE;
  SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  // A top-level window of the calling thread left visible is activated unless SWP_NOACTIVATE says otherwise.
  if (!(pos.flags & SWP_NOACTIVATE) && !w->parent && w->thread == GetCurrentThreadId()) {
    // Asked afresh, since handlers may have shown or hidden the window meanwhile. For a hidden
    // window, pass_activation_on acts only if it was the active one.
    if (IsWindowVisible(window)) {
      activate_window(window, WA_ACTIVE);
    } else {
      pass_activation_on(window);
    }
  }
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // The null insert_after equals HWND_TOP, but SWP_NOZORDER keeps it from being used.
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point) {
  POINT origin{0, 0};
  // Mapping client point (0, 0) yields the client corner on screen. With the corner at (100, 50),
  // screen point (130, 90) becomes (30, 40).
  if (!point || !ClientToScreen(window, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // A null window stands for the screen, whose origin stays (0, 0).
  POINT a{0, 0};
  POINT b{0, 0};
  if ((from && !ClientToScreen(from, &a)) || (to && !ClientToScreen(to, &b))) return 0;
  // From a client corner at (100, 50) to one at (80, 60), each point shifts by (20, -10).
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(ERROR_SUCCESS);  // 0 is a valid answer for windows at the same place
  // Packs the horizontal shift into the low word and the vertical one into the high word.
  return static_cast<int>(MAKELPARAM(dx, dy));
}

BOOL WINAPI IsIconic(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }

BOOL WINAPI IsZoomed(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  const std::optional<created_window> p = find_created_window(parent);
  if (!p) {
    names_other_window(parent);
    return nullptr;
  }
  // The point arrives in the parent's client coordinates, while the stored rectangles use the
  // screen's.
  POINT screen{point.x + p->client.left, point.y + p->client.top};
  // Tested against the whole window, so a point on the parent's frame can still answer the parent.
  if (!PtInRect(&p->rect, screen)) return nullptr;
  // Looks at direct children only and takes the first match. Each flag skips its kind of child,
  // and the search goes on to the next one under the point.
  for (HWND child : children_of(parent)) {
    const std::optional<created_window> c = find_created_window(child);
    if (!c || !PtInRect(&c->rect, screen)) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->ex_style & WS_EX_TRANSPARENT)) continue;
    return child;
  }
  return parent;
}

HWND WINAPI WindowFromPoint(POINT point) { return window_from_point_on(current_thread_desktop(), point); }

HWND plx::platform::detail::window_from_point_on(std::uint64_t desktop, POINT point) {
  // The topmost visible top-level window whose hit test takes the point, then down through its children.
  HWND found = nullptr;
  for (HWND top : windows_on_desktop(desktop)) {
    const std::optional<created_window> t = find_created_window(top);
    if (!t || !shown_at(*t, point)) continue;
    // HTTRANSPARENT lets the search go on to the next window below, so a window can be visible and
    // still let the point through.
    if (SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)) == HTTRANSPARENT) continue;
    found = top;
    break;
  }
  // Each round goes one level down, into the first shown child that takes the point. When none
  // does, `found` is the deepest window reached.
  for (HWND at = found; at;) {
    HWND deeper = nullptr;
    for (HWND child : children_of(at)) {
      const std::optional<created_window> c = find_created_window(child);
      if (!c || !shown_at(*c, point)) continue;
      if (SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)) == HTTRANSPARENT) continue;
      deeper = child;
      break;
    }
    if (!deeper) break;
    found = at = deeper;
  }
  return found;
}
