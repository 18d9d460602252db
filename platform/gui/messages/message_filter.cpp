// ChangeWindowMessageFilterEx: argument checks only, since no message is ever filtered on the machine.
#include "platform/base/errors.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/messages/window_messages.h"

BOOL WINAPI ChangeWindowMessageFilterEx(HWND window, UINT, DWORD action, CHANGEFILTERSTRUCT* status) {
  if (!plx::platform::detail::find_created_window(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (action > MSGFLT_DISALLOW || (status && status->cbSize != sizeof(CHANGEFILTERSTRUCT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (status) status->ExtStatus = MSGFLTINFO_NONE;
  return TRUE;
}
