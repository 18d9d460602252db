// Painting and sizing messages of a view's window.
#include "platform/htmlayout/render/view_messages.h"

#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/gdi/window_painting.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/gui/windows/window_redraw.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout::render {

bool handle_view_message(view& v, UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(v.window(), &ps);
      if (dc) paint(v, dc, ps.rcPaint);
      EndPaint(v.window(), &ps);
      return true;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(v.window(), &client);
      if (wparam) paint(v, reinterpret_cast<HDC>(wparam), client);
      return true;
    }
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_SIZE:
      ensure_layout(v);
      InvalidateRect(v.window(), nullptr, FALSE);
      return true;
    default:
      return false;
  }
}

}  // namespace plx::htmlayout::render
