// ChangeWindowMessageFilterEx: the window's list of messages allowed in from less privileged processes.
#include <algorithm>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/messages/window_messages.h"

// Keeps each window's list of allowed messages free of duplicates and refuses unknown actions or a
// status structure of the wrong size before changing anything.
BOOL WINAPI ChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action, CHANGEFILTERSTRUCT* status) {
  if (!plx::platform::detail::find_created_window(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (action > MSGFLT_DISALLOW || (status && status->cbSize != sizeof(CHANGEFILTERSTRUCT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (status) status->ExtStatus = MSGFLTINFO_NONE;
  plx::platform::detail::change_window(window, [&](plx::platform::detail::created_window& w) {
    // Removing first means that allowing a message twice leaves one entry; reset and disallow both
    // end here, with the message off the list.
    std::erase(w.allowed_messages, message);
    if (action == MSGFLT_ALLOW) w.allowed_messages.push_back(message);
  });
  return TRUE;
}
