#include "ui/hosted/pxhtm_wnd.h"

#include "ui/window/pxhtm_base.h"

namespace {

constexpr UINT kElementCommand = WM_USER + 100;
constexpr LRESULT kWantsArrowsAndTab = 3;  // DLGC_WANTARROWS | DLGC_WANTTAB

bool TabOrArrow(WPARAM key) {
  return key == VK_TAB || key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
}

}  // namespace

LRESULT PxHtm_Wnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND parent = ::GetParent(m_hWnd);
  switch (message) {
    case WM_GETOBJECT:
      if (core_)
        if (const LRESULT result = core_->HandleGetObject(m_hWnd, wparam, lparam, m_AccessibleObjectRequested))
          return result;
      break;
    case WM_GETDLGCODE:
      if (TabOrArrow(wparam)) return kWantsArrowsAndTab;
      break;
    case WM_KEYDOWN:
      if (wparam == VK_TAB && parent && ::SendMessageW(parent, message, wparam, lparam)) return 0;
      break;
    case WM_SYSKEYDOWN:
      if (wparam == VK_F4 && parent) {
        ::SendMessageW(parent, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    default: break;
  }
  BOOL handled = FALSE;
  const LRESULT result = HTMLayoutProcND(m_hWnd, message, wparam, lparam, &handled);
  if (handled) return result;
  if (parent) {
    // Element commands and the application's messages belong to the window that embeds the page.
    if (message == kElementCommand || message == WM_APP) return ::SendMessageW(parent, message, wparam, lparam);
    if (message > WM_APP && message <= WM_APP + 11) {
      ::SendMessageW(parent, message, wparam, lparam);
      return 0;
    }
  }
  return CWnd::WindowProc(message, wparam, lparam);
}
