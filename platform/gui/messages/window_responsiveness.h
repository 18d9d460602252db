// Whether a thread's windows still answer: a thread's active window (GetGUIThreadInfo), the hung test of
// IsHungAppWindow, and SendMessageCallbackW, which sends without waiting and runs a callback in the sender's
// thread with the answer. Kept out of platform/windows.h so that its few users alone include it.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/messages/window_messages.h"

using SENDASYNCPROC = void(CALLBACK*)(HWND window, UINT message, ULONG_PTR data, LRESULT result);

// The window's procedure runs in its own thread when that thread next takes its messages; `callback` runs in
// the calling thread, with the result, when the calling thread next takes its messages (GetMessageW,
// PeekMessageW, a wait for messages, a SendMessageW) after the window's thread answered. A window of the
// calling thread is called at once, and so is the callback. ERROR_INVALID_WINDOW_HANDLE for no window.
BOOL WINAPI SendMessageCallbackW(HWND window, UINT message, WPARAM wparam, LPARAM lparam, SENDASYNCPROC callback,
                                 ULONG_PTR data);

// TRUE when the window's thread has not taken its messages for 5 seconds of the machine's clock while
// messages wait for it (posted or sent). FALSE for a window of the calling thread and for no window.
BOOL WINAPI IsHungAppWindow(HWND window);

struct GUITHREADINFO {
  DWORD cbSize;
  DWORD flags;
  HWND hwndActive;
  HWND hwndFocus;
  HWND hwndCapture;
  HWND hwndMenuOwner;
  HWND hwndMoveSize;
  HWND hwndCaret;
  RECT rcCaret;
};
using PGUITHREADINFO = GUITHREADINFO*;

// A thread of this process (0: the foreground thread, here the calling one): hwndActive is its active window,
// else its topmost visible top-level window; hwndFocus and hwndCapture its focus and capture. No menus, move
// loops or carets (null, empty). ERROR_INVALID_PARAMETER for a cbSize other than the structure's.
BOOL WINAPI GetGUIThreadInfo(DWORD thread, PGUITHREADINFO info);
