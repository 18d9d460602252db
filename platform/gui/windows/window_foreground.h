// The foreground window of a session: the top-level window that gets the keyboard, one for all the processes
// of the session. A process may bring one of its windows to the foreground (SetForegroundWindow, or activating
// one) only when it owns the foreground window, when there is none, when it made the last input event of the
// session (SendInput, keybd_event, mouse_event) or when the process owning the foreground named it
// (AllowSetForegroundWindow); otherwise the call answers FALSE and nothing changes. A grant lasts until the
// foreground next changes. The foreground window of another process is named by its handle in this process
// (platform/gui/detail/session_windows.h); while no window of a live process holds it, the window the
// desktop describes as the foreground is another program's foreground window.
//
// Thread safety: every function may be called from any thread; the session's record is shared by its
// processes under a file lock.
#pragma once

#include "platform/base/types.h"

constexpr DWORD ASFW_ANY = 0xFFFFFFFF;

// Brings `window` (a child: its top-level window) to the foreground when the rules allow it, activating it
// when it belongs to the calling thread. FALSE when they do not, or for a window this process did not create.
BOOL WINAPI SetForegroundWindow(HWND window);
// Lets `process_id` (ASFW_ANY: every process) take the foreground; only a process that could take it itself
// may grant it (else FALSE with ERROR_ACCESS_DENIED). A process id that names no process gives
// ERROR_INVALID_PARAMETER.
BOOL WINAPI AllowSetForegroundWindow(DWORD process_id);

namespace plx::platform::detail {

// Whether this process may take the foreground now.
bool may_take_foreground();
// The session's foreground window is `window` (a top-level window of this process); the grant ends.
void take_foreground(HWND window);
// A window of this process that is going away stops being the foreground window.
void drop_foreground(HWND window);
// The foreground window as this process names it, or NULL while no window of a live process holds it.
HWND session_foreground();
// This process made an input event.
void note_input_made();

}  // namespace plx::platform::detail
