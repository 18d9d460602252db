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

HWND WINAPI SetParent(HWND window, HWND parent) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (parent) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const HWND left = w->parent ? w->parent : w->owner;
  if (!left) return nullptr;
  POINT shift{0, 0};
  if (w->parent)
    if (const std::optional<created_window> p = find_created_window(w->parent))
      shift = {-p->client.left, -p->client.top};
  // The window and its descendants keep their places relative to the client area they lie in.
  std::vector<HWND> moved = descendants_of(window);
  moved.push_back(window);
  for (const HWND m : moved) {
    change_window(m, [&](created_window& c) {
      OffsetRect(&c.rect, shift.x, shift.y);
      OffsetRect(&c.client, shift.x, shift.y);
      OffsetRect(&c.normal, shift.x, shift.y);
    });
  }
  change_window(window, [](created_window& c) {
    c.parent = nullptr;
    c.owner = nullptr;
  });
  place_in_z_order(window, nullptr, false, true);
  return left;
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
