#include "ui/hosted/pxhtm_wnd.h"

#include "ui/window/pxhtm_base.h"

LRESULT PxHtm_Wnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  BOOL handled = FALSE;
  const LRESULT result = HTMLayoutProcND(m_hWnd, message, wparam, lparam, &handled);
  if (handled) return result;
  return CWnd::WindowProc(message, wparam, lparam);
}
