// Queries over the tree of created windows.
#include "platform/gui/windows/window_tree.h"

#include <vector>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_table.h"

using namespace plx::platform::detail;

BOOL WINAPI IsChild(HWND parent, HWND window) {
  std::optional<created_window> w = find_created_window(window);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = find_created_window(w->parent);
  }
  return FALSE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM parameter) {
  if (!parent) return EnumWindows(callback, parameter);
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (HWND child : descendants_of(parent)) {
    if (!find_created_window(child)) continue;  // destroyed by an earlier callback
    if (!callback(child, parameter)) break;
  }
  return TRUE;
}

int WINAPI GetDlgCtrlID(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w->parent ? static_cast<int>(w->id) : 0;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  if (!find_created_window(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND child : children_of(dialog)) {
    const std::optional<created_window> c = find_created_window(child);
    if (c && static_cast<int>(c->id) == id) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}
