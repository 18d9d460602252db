// Argument checks of the exported functions.
#include "platform/htmlayout/module/api_checks.h"

#include "platform/gui/desktops/windows_desktop.h"
#include "platform/processes/threads/threads.h"

namespace plx::htmlayout {

HLRESULT check_element(HELEMENT handle, element*& out, bool in_document) {
  out = element::from_handle(handle);
  if (!out) return HL_INVALID_HANDLE;
  if (out->owner && out->owner->thread() != GetCurrentThreadId()) return HL_INVALID_HWND;
  if (in_document && out->deleted) return HL_NOT_IN_DOCUMENT;
  return HL_OK;
}

HLRESULT check_window(HWND window, view*& out, bool attach) {
  out = nullptr;
  if (!window || !IsWindow(window) || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
    return HL_INVALID_HWND;
  out = attach ? view::attach(window) : view::find(window);
  return out ? HL_OK : HL_INVALID_HWND;
}

UINT element_state(const element& e) {
  UINT state = e.state;
  if (e.find_attribute("disabled")) state |= STATE_DISABLED;
  return state;
}

}  // namespace plx::htmlayout
