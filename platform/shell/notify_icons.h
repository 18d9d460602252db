// The notification area's icons (Shell_NotifyIconW). An icon is named by its owner window and its uID; the
// session keeps each icon's owner, uID, callback message, tip and current icon where every process of the
// machine reads them (the machine tool's "tray"). The icons of a process that ended vanish, as its windows do.
// Only the layout of the current NOTIFYICONDATAW is known here: a record of another cbSize is refused, and of
// its flags NIF_MESSAGE, NIF_ICON and NIF_TIP are kept (the others are accepted and ignored).
//
// Thread safety: every function may be called from any thread and from several processes of one machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gui/window_classes.h"

constexpr DWORD NIM_ADD = 0x00000000;
constexpr DWORD NIM_MODIFY = 0x00000001;
constexpr DWORD NIM_DELETE = 0x00000002;
constexpr UINT NIF_MESSAGE = 0x00000001;
constexpr UINT NIF_ICON = 0x00000002;
constexpr UINT NIF_TIP = 0x00000004;
constexpr UINT NIF_STATE = 0x00000008;
constexpr UINT NIF_INFO = 0x00000010;

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;

// NIM_ADD: a new icon of a window of this process (FALSE when that window and uID have one already);
// NIM_MODIFY: changes the members its uFlags name; NIM_DELETE: removes it. NIM_MODIFY and NIM_DELETE of an
// icon that does not exist, a window that is not one of this process, a null record, another cbSize or another
// message answer FALSE. The tip is read up to its first zero, at most 127 characters.
BOOL WINAPI Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);

namespace plx::platform {

// Test tooling: an icon of the calling process's session as its process set it.
struct tray_icon {
  DWORD pid = 0;
  std::uint64_t window = 0;  // the owner's handle in its own process
  UINT id = 0;
  UINT callback_message = 0;
  std::wstring tip;
  std::uint64_t icon = 0;  // the current icon's handle in its own process
  WORD icon_resource = 0;  // the RT_ICON resource it came from (platform/gui/gdi/resource_pictures.h), 0 if none
};

// The icons of the live processes of the calling process's session, in the order of process, window and uID.
std::vector<tray_icon> session_tray_icons();

}  // namespace plx::platform
