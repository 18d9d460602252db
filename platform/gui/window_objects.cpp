// Creation, destruction and state of the windows this process makes, the default procedure and the stock
// cursors.
#include "platform/gui/window_objects.h"

#include <algorithm>
#include <utility>
#include <map>

#include "platform/gui/inspection/window_inspectors.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/processes/detail/thread_windows.h"
#include "platform/gui/detail/window_class_lookup.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/gui/detail/window_icons.h"
#include "platform/gui/detail/window_surfaces.h"
#include "platform/gui/detail/taskbar_buttons.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/dialogs/dialogs.h"
#include "platform/base/errors.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/processes/threads/threads.h"
#include "platform/gui/gdi/window_painting.h"

using namespace plx::platform::detail;

namespace {

LONG clamp_coordinate(std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

RECT window_rect(int x, int y, int width, int height, LONG style) {
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    const bool popup = (style & WS_POPUP) != 0;
    width = popup ? 0 : GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
    height = popup ? 0 : GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  return RECT{x, y, clamp_coordinate(std::int64_t{x} + width), clamp_coordinate(std::int64_t{y} + height)};
}

// The end of every window: its handle, the messages posted to it, its timers, its surface and its inspector go.
void remove_window(HWND window, DWORD thread) {
  forget_input_state(window);
  forget_window_inspector(window);
  unpublish_window(window);
  erase_window(window);
  drop_window_messages(thread, window);
  forget_window_surface(window);
}

// A window of the calling thread hears of its destruction; one of another thread is removed without.
void tell(HWND window, DWORD thread, UINT message) {
  if (thread == GetCurrentThreadId()) call_window_procedure(window, message, 0, 0);
}

// The windows `window` owns go first, each whole (those of other threads lose their owner instead). Then
// the window is hidden, as Windows hides a window it destroys, and WM_DESTROY reaches it before its
// children, WM_NCDESTROY its children before it. A window already being destroyed is left to the
// destruction under way.
void destroy(HWND window) {
  for (HWND owned : owned_by(window)) {
    const std::optional<created_window> o = find_created_window(owned);
    if (o && o->thread == GetCurrentThreadId()) {
      destroy(owned);
    } else {
      change_window(owned, [](created_window& c) { c.owner = nullptr; });
    }
  }
  bool already = false;
  change_window(window, [&](created_window& w) {
    already = w.destroying;
    w.destroying = true;
    w.style &= ~WS_VISIBLE;
  });
  if (already) return;
  std::vector<HWND> parents_first = descendants_of(window);
  parents_first.insert(parents_first.begin(), window);
  std::map<HWND, DWORD> threads;
  for (HWND w : parents_first) {
    change_window(w, [&](created_window& c) {
      threads[w] = c.thread;
      c.destroying = true;
    });
  }
  for (HWND w : parents_first) tell(w, threads[w], WM_DESTROY);
  for (HWND w : children_first(window)) {
    tell(w, threads[w], WM_NCDESTROY);
    remove_window(w, threads[w]);
  }
}

// Fills the client area with the class's background brush; false when the class has none, or names a
// system colour (COLOR_* + 1), which this machine does not paint.
bool erase_with_class_brush(HWND window, HDC dc) {
  const std::optional<created_window> w = find_created_window(window);
  constexpr std::uintptr_t k_system_colours = 31;
  if (!w || !dc || reinterpret_cast<std::uintptr_t>(w->background) <= k_system_colours) return false;
  const HGDIOBJ before = SelectObject(dc, w->background);
  if (!before) return false;
  const LONG width = w->client.right - w->client.left;
  const LONG height = w->client.bottom - w->client.top;
  const BOOL filled = PatBlt(dc, 0, 0, width, height, PATCOPY);
  SelectObject(dc, before);
  return filled != FALSE;
}

// Activation as the show command asks for it: the commands that show a top-level window as it is, restored,
// maximised or minimised activate it; hiding or minimising the active window passes activation on.
void follow_show_command(HWND window, int command) {
  switch (command) {
    case SW_SHOWNORMAL:
    case SW_SHOW:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMAXIMIZED:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      activate_window(window, WA_ACTIVE);
      break;
    case SW_HIDE:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      pass_activation_on(window);
      break;
    default:
      break;
  }
}

// Answers the visibility before; WM_SHOWWINDOW goes first when it changes.
bool set_visible(const created_window& w, bool show) {
  const bool was = (w.style & WS_VISIBLE) != 0;
  if (was == show || w.destroying) return was;
  SendMessageW(w.handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  change_window(w.handle, [&](created_window& c) { c.style = show ? c.style | WS_VISIBLE : c.style & ~WS_VISIBLE; });
  if (show) {
    invalidate_window(w.handle, nullptr, true);
    announce_taskbar_button(w.handle);
  }
  return was;
}

}  // namespace

HWND WINAPI CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  const auto requested = static_cast<LONG>(style);
  const bool child = (requested & WS_CHILD) != 0;
  // A top-level window "owned" by the desktop window has no owner.
  if (!child && parent == GetDesktopWindow()) parent = nullptr;
  DWORD error = ERROR_SUCCESS;
  std::optional<created_window> above;  // the parent, or the window whose top-level window is the owner
  if (parent == HWND_MESSAGE) {
    error = ERROR_NOT_SUPPORTED;  // message-only windows are not made
  } else if (parent && !(above = find_created_window(parent))) {
    error = IsWindow(parent) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE;  // another program's window
  } else if (above && above->destroying) {
    error = ERROR_INVALID_WINDOW_HANDLE;
  } else if (child && !parent) {
    error = ERROR_TLW_WITH_WSCHILD;
  } else if (!child && menu) {
    error = ERROR_INVALID_MENU_HANDLE;  // no menus exist; a child's menu argument is its id
  }
  const std::optional<window_class_facts> window_class = error ? std::nullopt : find_window_class(instance, class_name);
  if (!error && !window_class) error = ERROR_CANNOT_FIND_WND_CLASS;
  if (error) {
    SetLastError(error);
    return nullptr;
  }
  if (!calling_thread_queue()) return nullptr;

  created_window w;
  w.class_name = window_class->name;
  w.title = window_name ? window_name : L"";
  w.class_instance = window_class->instance;
  w.atom = window_class->atom;
  w.procedure = window_class->procedure;
  w.class_style = window_class->style;
  w.background = window_class->background;
  w.instance = instance;
  w.style = requested & ~WS_VISIBLE;  // shown once WM_CREATE has succeeded
  w.ex_style = static_cast<LONG>(ex_style);
  w.rect = window_rect(x, y, width, height, requested);
  if (child) {
    // A child's position is in its parent's client area.
    OffsetRect(&w.rect, above->client.left, above->client.top);
    w.parent = parent;
    w.id = reinterpret_cast<LONG_PTR>(menu);
  } else if (above) {
    w.owner = above->parent ? root_of(parent) : parent;
  }
  w.client = client_from_styles(w.rect, requested);
  w.thread = GetCurrentThreadId();
  w.desktop = above ? above->desktop : current_thread_desktop();
  const bool sized_by_user = (requested & WS_THICKFRAME) || !(requested & (WS_POPUP | WS_CHILD));
  RECT rect = w.rect;
  const HWND window = insert_window(std::move(w));
  if (sized_by_user) {
    // Bounded by the tracking sizes its procedure gives.
    const MINMAXINFO sizes = query_min_max_info(window);
    rect.right = rect.left + std::clamp(rect.right - rect.left, sizes.ptMinTrackSize.x,
                                        std::max(sizes.ptMinTrackSize.x, sizes.ptMaxTrackSize.x));
    rect.bottom = rect.top + std::clamp(rect.bottom - rect.top, sizes.ptMinTrackSize.y,
                                        std::max(sizes.ptMinTrackSize.y, sizes.ptMaxTrackSize.y));
    change_window(window, [&](created_window& c) {
      c.rect = rect;
      c.client = client_from_styles(rect, c.style);
    });
  }

  CREATESTRUCTW create{
      parameter, instance,    menu,       parent,  rect.bottom - rect.top, rect.right - rect.left, rect.top, rect.left,
      requested, window_name, class_name, ex_style};
  const auto create_parameter = reinterpret_cast<LPARAM>(&create);
  if (!call_window_procedure(window, WM_NCCREATE, 0, create_parameter)) {
    remove_window(window, GetCurrentThreadId());
    return nullptr;
  }
  // The frame the procedure asks for, in the coordinates of the window's position.
  RECT frame = rect;
  const POINT origin = child ? POINT{above->client.left, above->client.top} : POINT{0, 0};
  OffsetRect(&frame, -origin.x, -origin.y);
  call_window_procedure(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&frame));
  OffsetRect(&frame, origin.x, origin.y);
  frame.right = std::max(frame.right, frame.left);
  frame.bottom = std::max(frame.bottom, frame.top);
  change_window(window, [&](created_window& c) { c.client = frame; });
  if (call_window_procedure(window, WM_CREATE, 0, create_parameter) == -1) {
    destroy(window);
    return nullptr;
  }
  const std::optional<created_window> made = find_created_window(window);
  if (!made) return nullptr;  // its procedure destroyed it
  publish_window(window);
  if (requested & WS_VISIBLE) {
    set_visible(*made, true);
    if (!child) follow_show_command(window, SW_SHOW);
  }
  return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    set_not_created_error(window);
    return FALSE;
  }
  if (w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  destroy(window);
  return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
  if (command < SW_HIDE || command > SW_FORCEMINIMIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::optional<created_window> w = find_created_window(window);
  if (!w) {
    set_not_created_error(window);
    return FALSE;
  }
  const bool was = set_visible(*w, command != SW_HIDE);
  if (changes_show_state(command)) change_show_state(window, command);
  if (!w->parent && w->thread == GetCurrentThreadId()) follow_show_command(window, command);
  return was ? TRUE : FALSE;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWLP_ID) return GetWindowLongW(window, index);
  const std::optional<created_window> w = find_created_window(window);
  if (!w && !names_other_window(window)) return 0;
  // A dialog's DWLP_* values lie where its extra window bytes would.
  if (LONG_PTR value = 0; w && index >= 0 && dialog_window_long(window, index, value)) return value;
  switch (index) {
    case GWLP_WNDPROC:
      return w ? reinterpret_cast<LONG_PTR>(w->procedure) : 0;
    case GWLP_HINSTANCE:
      return w ? reinterpret_cast<LONG_PTR>(w->instance) : 0;
    case GWLP_USERDATA:
      return w ? w->user_data : 0;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  if (!find_created_window(window)) {
    set_not_created_error(window);
    return 0;
  }
  if (index == GWL_STYLE || index == GWL_EXSTYLE) return change_style(window, index, value);
  if (LONG_PTR previous = 0; index >= 0 && set_dialog_window_long(window, index, value, previous)) return previous;
  if (index != GWLP_USERDATA && index != GWLP_WNDPROC && index != GWLP_ID) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR previous = 0;
  const bool found = change_window(window, [&](created_window& w) {
    if (index == GWLP_USERDATA) {
      previous = w.user_data;
      w.user_data = value;
    } else if (index == GWLP_ID) {
      previous = w.id;
      w.id = value;
    } else {
      previous = reinterpret_cast<LONG_PTR>(w.procedure);
      w.procedure = reinterpret_cast<WNDPROC>(value);
    }
  });
  if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // destroyed meanwhile
  return previous;
}

LONG WINAPI SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (LRESULT frame = 0; default_frame_message(window, message, wparam, lparam, frame)) return frame;
  if (LRESULT key = 0; default_key_message(window, message, wparam, lparam, key)) return key;
  if (LRESULT mouse = 0; default_mouse_message(window, message, wparam, lparam, mouse)) return mouse;
  if (LRESULT icon = 0; plx::platform::detail::default_icon_message(window, message, wparam, lparam, icon)) return icon;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      if (BeginPaint(window, &paint)) EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return erase_with_class_brush(window, reinterpret_cast<HDC>(wparam)) ? 1 : 0;
    case WM_NCPAINT:
      plx::platform::detail::paint_plain_frame(window);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_ACTIVATE:
      // The window activated takes the focus, unless it is minimised or the focus lies in it already.
      if (LOWORD(wparam) != WA_INACTIVE && !IsIconic(window) && GetFocus() != window && !IsChild(window, GetFocus())) {
        SetFocus(window);
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // the session may end
    default:
      return 0;
  }
}

LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return procedure ? procedure(window, message, wparam, lparam) : 0;
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  static constexpr ULONG_PTR k_stock[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                                          32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
  const auto id = reinterpret_cast<ULONG_PTR>(name);
  if (std::find(std::begin(k_stock), std::end(k_stock), id) == std::end(k_stock)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(0x00600000 + id * 0x10);
}

namespace {
thread_local HCURSOR t_cursor = nullptr;
}  // namespace

HCURSOR WINAPI SetCursor(HCURSOR cursor) { return std::exchange(t_cursor, cursor); }

HCURSOR WINAPI GetCursor() { return t_cursor; }

void plx::platform::detail::end_thread_windows() {
  const DWORD thread = GetCurrentThreadId();
  for (HWND window : windows_of_thread(thread)) {
    // Its children go with it, whichever thread owns them.
    for (HWND w : children_first(window)) {
      const std::optional<created_window> c = find_created_window(w);
      if (c) remove_window(w, c->thread);
    }
  }
  retire_calling_thread_queue();
}
