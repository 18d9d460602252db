// The windows this process created (CreateWindowExW), shared by the files of windows, messages and painting.
// A window belongs to the thread that created it and to the desktop that thread was on (a child: its
// parent's). Handles count up from a base in steps no described window's handle can take, and are never
// reused in the process.
//
// The table keeps one z-order, topmost first: a window's siblings (the children of its parent, or the top-level
// windows) are the windows with its parent in that order. A new top-level window enters at the top of its band
// (the topmost band first), a new child at the bottom of its siblings, so that children list in creation order
// as the dialog manager's tab order expects.
//
// Thread safety: every function may be called from any thread; each takes the table's lock itself and none
// calls a window procedure or another family while holding it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/window_classes.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/windows/window_regions.h"

namespace plx::platform::detail {

struct created_window {
  HWND handle = nullptr;
  std::wstring class_name;             // as the class was registered
  std::wstring title;                  // the window text
  std::optional<std::wstring> block_reason;  // ShutdownBlockReasonCreate's text
  HINSTANCE class_instance = nullptr;  // the class's owner in the class table, with the atom naming it there
  ATOM atom = 0;
  WNDPROC procedure = nullptr;
  UINT class_style = 0;  // CS_* of its class
  HBRUSH background = nullptr;  // its class's background brush
  HINSTANCE instance = nullptr;  // as CreateWindowExW was given it
  LONG style = 0;
  LONG ex_style = 0;
  HWND parent = nullptr;  // a child's parent (WS_CHILD); NULL for a top-level window
  HWND owner = nullptr;   // a top-level window's owner
  LONG_PTR id = 0;        // a child's control id (GWL_ID)
  RECT rect{};    // screen coordinates
  RECT client{};  // screen coordinates
  RECT normal{};  // the rectangle to restore while minimised or maximised
  std::optional<region_shape> region;  // window coordinates
  bool restore_maximized = false;  // minimised from the maximised state
  DWORD thread = 0;
  std::uint64_t desktop = 0;
  LONG_PTR user_data = 0;
  HICON big_icon = nullptr;    // WM_SETICON's
  HICON small_icon = nullptr;
  RECT update{};            // bounding box of the update region in client coordinates; empty when the window is valid
  bool erase = false;       // the update region still wants its background erased
  bool destroying = false;  // WM_DESTROY was sent; the handle stays valid until WM_NCDESTROY returns
  DWORD corner_preference = 0;    // DwmSetWindowAttribute's DWMWA_WINDOW_CORNER_PREFERENCE (DWMWCP_DEFAULT)
  bool taskbar_announced = false;  // "TaskbarButtonCreated" was posted at its first showing
  std::vector<UINT> allowed_messages;  // ChangeWindowMessageFilterEx's MSGFLT_ALLOW
  int taskbar_state = 0;               // ITaskbarList3's progress state (TBPF_*)
  std::uint64_t taskbar_completed = 0;  // and value
  std::uint64_t taskbar_total = 0;
};

// Enters a window and answers its new handle.
HWND insert_window(created_window w);
// A copy of a created window; nullopt when `handle` names none (no last error is set).
std::optional<created_window> find_created_window(HWND handle);
// Runs `change` on the window under the table's lock; false when `handle` names none.
bool change_window(HWND handle, const std::function<void(created_window&)>& change);
void erase_window(HWND handle);
// The windows `pick` accepts, in z-order; `pick` runs under the table's lock and must not call in.
std::vector<HWND> windows_in_z_order(const std::function<bool(const created_window&)>& pick);
// The top-level windows on `desktop`, in z-order.
std::vector<HWND> windows_on_desktop(std::uint64_t desktop);
// The children of `parent`, in z-order.
std::vector<HWND> children_of(HWND parent);
// The windows `owner` owns, in z-order.
std::vector<HWND> owned_by(HWND owner);
// `window`'s descendants (not itself), each parent before its children, siblings in z-order.
std::vector<HWND> descendants_of(HWND window);
// `window` and its descendants, each window after its children, siblings in z-order.
std::vector<HWND> children_first(HWND window);
std::vector<HWND> windows_of_thread(DWORD thread);
// The top-level window `window` lies in (itself when it is one); NULL when it names none.
HWND root_of(HWND window);
// Moves `window` in its siblings' z-order to just below `after`, or to the top (NULL) or bottom of its band
// (`to_bottom`); with `lift_owned`, a top-level window's owned windows move with it to lie just above it.
void place_in_z_order(HWND window, HWND after, bool to_bottom, bool lift_owned);
bool class_has_windows(HINSTANCE class_instance, ATOM atom);
// The oldest visible window of `thread` with a non-empty update region that `filter` accepts (NULL: any
// window), else NULL.
HWND window_to_paint(DWORD thread, HWND filter);

// Adds `rect` (client coordinates; NULL: the whole client area), clipped to the client area, to the update
// region, marks it for erasing when `erase`, and wakes the owner's queue; false when `handle` names none.
bool invalidate_window(HWND handle, const RECT* rect, bool erase);

// Sets the error for a handle that names no created window: ERROR_ACCESS_DENIED for a described window or
// the desktop window, which this process cannot change, else ERROR_INVALID_WINDOW_HANDLE.
void set_not_created_error(HWND handle);

// For a handle that names no created window: true (nothing to do) for a described window or the desktop,
// false with ERROR_INVALID_WINDOW_HANDLE otherwise.
bool names_other_window(HWND handle);

// Calls the window's current procedure in the calling thread; 0 when the window is gone.
LRESULT call_window_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

bool is_empty_rect(const RECT& r);

}  // namespace plx::platform::detail
