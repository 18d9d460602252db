// Exported functions: updating an element, committing updates and updating the window. An update resolves
// the styles, binds behaviours and lays the view out again (painted again when the page changed); updating
// the window also paints it at once.
#include "platform/htmlayout/module/api_checks.h"
#include "platform/gui/gdi/window_painting.h"
#include "platform/htmlayout/render/page_layout.h"
#include "platform/htmlayout/styles/behavior_binding.h"

using namespace plx::htmlayout;

extern "C" {

HLRESULT WINAPI HTMLayoutUpdateElement(HELEMENT handle, BOOL) {
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (!e->owner) return HL_NOT_IN_DOCUMENT;
  view& v = *e->owner;
  update_view(v);
  if (check_element(handle, e) == HL_OK && e->owner == &v) render::ensure_layout(v);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutCommitUpdates(HWND window) {
  view* v = nullptr;
  if (const HLRESULT r = check_window(window, v); r != HL_OK) return r;
  update_view(*v);
  if (check_window(window, v) == HL_OK) render::ensure_layout(*v);
  return HL_OK;
}

BOOL WINAPI HTMLayoutUpdateWindow(HWND window) {
  view* v = nullptr;
  if (check_window(window, v) != HL_OK) return FALSE;
  update_view(*v);
  if (check_window(window, v) != HL_OK) return TRUE;
  render::ensure_layout(*v);
  UpdateWindow(window);
  return TRUE;
}

}  // extern "C"
