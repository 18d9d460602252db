// The windows this process created (CreateWindowExW), shared by the files of windows, messages and painting.
// A window belongs to the thread that created it and to the desktop that thread was on. Handles count up from
// a base in steps no described window's handle can take, and are never reused in the process.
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
#include "platform/gui/windows_desktop.h"

namespace plx::platform::detail {

struct created_window {
  HWND handle = nullptr;
  std::wstring class_name;             // as the class was registered
  std::wstring title;                  // the window text
  std::optional<std::wstring> block_reason;  // ShutdownBlockReasonCreate's text
  HINSTANCE class_instance = nullptr;  // the class's owner in the class table, with the atom naming it there
  ATOM atom = 0;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;  // as CreateWindowExW was given it
  LONG style = 0;
  LONG ex_style = 0;
  RECT rect{};    // screen coordinates
  RECT client{};  // screen coordinates
  DWORD thread = 0;
  std::uint64_t desktop = 0;
  LONG_PTR user_data = 0;
  RECT update{};            // bounding box of the update region in client coordinates; empty when the window is valid
  bool erase = false;       // the update region still wants its background erased
  bool destroying = false;  // WM_DESTROY was sent; the handle stays valid until WM_NCDESTROY returns
};

// Enters a window and answers its new handle.
HWND insert_window(created_window w);
// A copy of a created window; nullopt when `handle` names none (no last error is set).
std::optional<created_window> find_created_window(HWND handle);
// Runs `change` on the window under the table's lock; false when `handle` names none.
bool change_window(HWND handle, const std::function<void(created_window&)>& change);
void erase_window(HWND handle);
// The handles of the windows on `desktop`, newest first.
std::vector<HWND> windows_on_desktop(std::uint64_t desktop);
std::vector<HWND> windows_of_thread(DWORD thread);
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
