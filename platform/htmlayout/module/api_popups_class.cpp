// Exported functions: popups and the library's window class for plain HTML windows.
#include "platform/gui/window_classes.h"
#include "platform/gui/window_objects.h"
#include "platform/htmlayout/controls/popups.h"
#include "platform/htmlayout/module/api_checks.h"

using namespace plx::htmlayout;

namespace {

LRESULT CALLBACK plain_html_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  BOOL handled = FALSE;
  const LRESULT result = HTMLayoutProcND(window, message, wparam, lparam, &handled);
  return handled ? result : DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

extern "C" {

HLRESULT WINAPI HTMLayoutShowPopup(HELEMENT popup_handle, HELEMENT anchor_handle, UINT) {
  element* popup = nullptr;
  element* anchor = nullptr;
  if (const HLRESULT r = check_element(popup_handle, popup); r != HL_OK) return r;
  if (anchor_handle && check_element(anchor_handle, anchor) != HL_OK) return HL_INVALID_HANDLE;
  show_popup(*popup, anchor);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutHidePopup(HELEMENT popup_handle) {
  element* popup = nullptr;
  if (const HLRESULT r = check_element(popup_handle, popup); r != HL_OK) return r;
  hide_popup(*popup);
  return HL_OK;
}

LPCWSTR WINAPI HTMLayoutClassNameW() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = plain_html_window;
    wc.lpszClassName = L"HTMLayout";
    return RegisterClassExW(&wc) != 0;
  }();
  return registered ? L"HTMLayout" : nullptr;
}

}  // extern "C"
