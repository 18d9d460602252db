// Whether the interactive user is busy (a full-screen program, a presentation), so that message boxes and
// toasts can be held back. The user's notification state decides when the system answers it; otherwise a
// visible top-level window of the foreground's thread that covers its monitor does.
//
// Thread safety: the last full-screen window found is process-wide and unguarded: call from the GUI thread
// only. The monitor functions are looked up once per process, thread-safely.
#pragma once

#include "platform/gui/desktops/windows_desktop.h"

namespace plx::systools {

// True when the user should not be disturbed.
bool GetUserNotificationState();
// The full-screen window, or null.
HWND FindFullScreenWindow();
// Whether `window` covers `monitor` (null: the primary screen) as the foreground program; the desktop and the
// shell's own windows never do.
bool IsFullScreenWindow(HMONITOR monitor, HWND window);

}  // namespace plx::systools
