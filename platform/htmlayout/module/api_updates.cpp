// Exported functions: updating an element, committing updates and updating the window. Without layout (the
// next part of the engine) an update resolves the styles and binds behaviours; remeasuring has nothing more
// to do yet.
#include "platform/htmlayout/module/api_checks.h"
#include "platform/htmlayout/styles/behavior_binding.h"

using namespace plx::htmlayout;

extern "C" {

HLRESULT WINAPI HTMLayoutUpdateElement(HELEMENT handle, BOOL) {
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  if (!e->owner) return HL_NOT_IN_DOCUMENT;
  update_view(*e->owner);
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutCommitUpdates(HWND window) {
  view* v = nullptr;
  if (const HLRESULT r = check_window(window, v); r != HL_OK) return r;
  update_view(*v);
  return HL_OK;
}

BOOL WINAPI HTMLayoutUpdateWindow(HWND window) {
  view* v = nullptr;
  if (check_window(window, v) != HL_OK) return FALSE;
  update_view(*v);
  return TRUE;
}

}  // extern "C"
