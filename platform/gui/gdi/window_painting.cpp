// Update regions of created windows and the BeginPaint/EndPaint bracket.
#include "platform/gui/gdi/window_painting.h"

#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/inspection/picture_composition.h"
#include "platform/base/errors.h"
#include "platform/gui/messages/window_messages.h"

using namespace plx::platform::detail;

namespace {

// The bounding rectangle of `from` less `cut`: it shrinks only where `cut` spans it from side to side.
RECT subtract(RECT from, const RECT& cut) {
  if (is_empty_rect(from) || is_empty_rect(cut)) return from;
  const bool spans_x = cut.left <= from.left && cut.right >= from.right;
  const bool spans_y = cut.top <= from.top && cut.bottom >= from.bottom;
  if (spans_x && spans_y) return RECT{};
  if (spans_x && cut.top <= from.top && cut.bottom > from.top) from.top = cut.bottom;
  if (spans_x && cut.bottom >= from.bottom && cut.top < from.bottom) from.bottom = cut.top;
  if (spans_y && cut.left <= from.left && cut.right > from.left) from.left = cut.right;
  if (spans_y && cut.right >= from.right && cut.left < from.right) from.right = cut.left;
  return from;
}

// WM_ERASEBKGND with `dc`; true when the procedure erased the background (answered nonzero).
bool erase_background(HWND window, HDC dc) {
  return SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
}

}  // namespace

BOOL WINAPI InvalidateRect(HWND window, LPCRECT rect, BOOL erase) {
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (invalidate_window(window, rect, erase != FALSE)) return TRUE;
  set_not_created_error(window);
  return FALSE;
}

BOOL WINAPI ValidateRect(HWND window, LPCRECT rect) {
  const bool found = window && change_window(window, [&](created_window& w) {
                       w.update = rect ? subtract(w.update, *rect) : RECT{};
                       if (is_empty_rect(w.update)) {
                         w.update = RECT{};
                         w.erase = false;
                       }
                     });
  if (found) return TRUE;
  if (window) {
    set_not_created_error(window);
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  }
  return FALSE;
}

BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL erase) {
  const std::optional<created_window> w = find_created_window(window);
  if (rect) *rect = w ? w->update : RECT{};
  if (!w) {
    names_other_window(window);  // sets the error for a handle that names no window at all
    return FALSE;
  }
  if (is_empty_rect(w->update)) return FALSE;
  if (erase && w->erase) {
    change_window(window, [](created_window& c) { c.erase = false; });
    if (const HDC dc = GetDC(window)) {
      erase_background(window, dc);
      ReleaseDC(window, dc);
    }
  }
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return names_other_window(window);  // another program's window: nothing of ours to paint
  if ((w->style & WS_VISIBLE) && !is_empty_rect(w->update)) SendMessageW(window, WM_PAINT, 0, 0);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT update{};
  bool erase = false;
  const bool found = change_window(window, [&](created_window& w) {
    update = w.update;
    erase = w.erase;
    w.update = RECT{};
    w.erase = false;
  });
  if (!found) {
    set_not_created_error(window);
    return nullptr;
  }
  const HDC dc = GetDC(window);
  if (!dc) return nullptr;
  // What is painted, the erase included, stays inside what was invalid.
  limit_dc_clip(dc, update);
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = update;
  paint->fErase = erase && !erase_background(window, dc) ? TRUE : FALSE;
  return dc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ReleaseDC(window, paint->hdc);
  note_painted(window);  // other processes may ask for the picture while this one cannot answer
  return TRUE;
}
