// Finding windows across the session, window texts and shutdown block reasons.
#include "platform/gui/desktops/window_session.h"

#include <algorithm>

#include "platform/gui/detail/desktop_layout.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/detail/window_table.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;

namespace {

// A class argument below 0x10000 is an atom number carried in the pointer, so it must be
// recognised before anything reads it as a string.
bool is_atom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

// Runs `change` on a window of this process and republishes it; the error of the Part when it is not one.
BOOL change_own(HWND window, const std::function<void(created_window&)>& change) {
  if (!find_created_window(window)) {
    // A window that exists in another process is refused as not the caller's to change; one found
    // nowhere is an invalid handle.
    SetLastError(remote_window(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The window can be destroyed by another thread between the lookup above and this call, so the
  // result is checked again.
  if (!change_window(window, change)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Comes after the change, so that what the session sees is the new state.
  publish_window(window);
  return TRUE;
}

}  // namespace

HWND WINAPI FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  std::vector<session_window> windows = session_windows();
  const DWORD self = GetCurrentProcessId();
  // This process's windows first, newest first; then the others, newest first within a process.
  std::sort(windows.begin(), windows.end(), [self](const session_window& a, const session_window& b) {
    // With self = 20 and windows of processes 10, 20 and 30, the order becomes 20, 10, 30. Within
    // one process the larger handle value counts as the newer window.
    if ((a.pid == self) != (b.pid == self)) return a.pid == self;
    if (a.pid != b.pid) return a.pid < b.pid;
    return reinterpret_cast<std::uintptr_t>(a.owner_handle) > reinterpret_cast<std::uintptr_t>(b.owner_handle);
  });
  const bool by_class = class_name && !is_atom(class_name);
  for (const session_window& w : windows) {
    if (by_class && !plx::platform::iequals(w.class_name, class_name)) continue;
    // A null title matches any window, while an empty one matches only windows without a title.
    if (window_name && !plx::platform::iequals(w.title, window_name)) continue;
    SetLastError(ERROR_SUCCESS);
    return w.handle;
  }
  // Other programs' windows that the desktop describes (the taskbar's among them) have no text.
  if (by_class && (!window_name || !*window_name)) {
    if (const HWND described = find_described_window(class_name)) {
      SetLastError(ERROR_SUCCESS);
      return described;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text) {
  return change_own(window, [&](created_window& w) { w.title = text ? text : L""; });
}

int WINAPI GetWindowTextW(HWND window, LPWSTR text, int chars) {
  std::wstring title;
  if (const std::optional<created_window> own = find_created_window(window)) {
    title = own->title;
  } else if (const std::optional<session_window> remote = remote_window(window)) {
    title = remote->title;
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Must precede the subtraction below: with chars = 0, chars - 1 would turn into a huge unsigned
  // size.
  if (!text || chars <= 0) return 0;
  // One unit is kept for the terminator. "Notepad" with chars = 5 copies min(7, 4) = 4 units,
  // giving "Note", and returns 4.
  const std::size_t copied = std::min<std::size_t>(title.size(), static_cast<std::size_t>(chars - 1));
  std::copy_n(title.data(), copied, text);
  text[copied] = L'\0';
  return static_cast<int>(copied);
}

BOOL WINAPI ShutdownBlockReasonCreate(HWND window, LPCWSTR reason) {
  if (!reason) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Replaces an earlier reason. An empty string still counts as a reason, because presence is held
  // by the optional and not by the text.
  return change_own(window, [&](created_window& w) { w.block_reason = reason; });
}

// Sizes count the terminator, on input and output. For the reason "Saving", a null buffer gives
// TRUE with *chars = 7; a buffer of 6 fails and also reports 7; a buffer of 7 receives the text.
BOOL WINAPI ShutdownBlockReasonQuery(HWND window, LPWSTR reason, DWORD* chars) {
  if (!chars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::wstring> text;
  if (const std::optional<created_window> own = find_created_window(window)) {
    text = own->block_reason;
  } else if (const std::optional<session_window> remote = remote_window(window)) {
    text = remote->block_reason;
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The window exists but has no reason set, which is kept apart from an invalid window above.
  if (!text) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  const auto needed = static_cast<DWORD>(text->size() + 1);
  if (!reason) {
    *chars = needed;
    return TRUE;
  }
  if (*chars < needed) {
    *chars = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy_n(text->c_str(), needed, reason);
  *chars = needed;
  return TRUE;
}

BOOL WINAPI ShutdownBlockReasonDestroy(HWND window) {
  const std::optional<created_window> own = find_created_window(window);
  // Only an own window without a reason stops here. Foreign and unknown windows go on to
  // change_own, which picks their error.
  if (own && !own->block_reason) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return change_own(window, [](created_window& w) { w.block_reason.reset(); });
}
