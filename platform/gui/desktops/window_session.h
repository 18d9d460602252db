// Top-level windows across the processes of the session: finding one by class and title, its text, and the
// reason it gives for refusing the end of the session. Windows this process creates and those of the other
// processes of the machine in the same session are found alike (platform/gui/detail/session_windows.h publishes
// them); messages posted to a window of another process land in its owning thread's queue.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/window_objects.h"

// The first window whose class (and title, when one is given) matches without regard to case: this process's
// windows first, newest first, then the other processes' windows of the session. NULL with
// ERROR_FILE_NOT_FOUND when none matches.
HWND WINAPI FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
// A window of this process: replaces its text.
BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
// The text of a window of this process or of the session, cut to `chars` - 1 characters; the characters copied.
int WINAPI GetWindowTextW(HWND window, LPWSTR text, int chars);

// A window of this process registers (or replaces) the text shown while it refuses the end of the session.
// ERROR_ACCESS_DENIED for a window of another process, ERROR_INVALID_WINDOW_HANDLE for no window.
BOOL WINAPI ShutdownBlockReasonCreate(HWND window, LPCWSTR reason);
// The registered text: with a NULL buffer, its length with the terminator in *chars; else copied when
// *chars holds it (ERROR_INSUFFICIENT_BUFFER otherwise). FALSE with ERROR_NOT_FOUND when none is registered.
BOOL WINAPI ShutdownBlockReasonQuery(HWND window, LPWSTR reason, DWORD* chars);
// Removes the registered text; FALSE with ERROR_NOT_FOUND when none is registered.
BOOL WINAPI ShutdownBlockReasonDestroy(HWND window);
