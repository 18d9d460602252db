// Messages of the windows this process creates: the message queue of each thread (made on the thread's first
// window or message call), posting, sending, retrieval, dispatch and the waits that wake for messages as well
// as for kernel objects.
//
// Retrieval order (GetMessageW, PeekMessageW): messages sent by other threads are run first (their answer
// goes back to the sender; they are never returned), then posted messages in the order they were posted,
// then WM_QUIT once no posted message the filter accepts is left (WM_QUIT is returned whatever the filters
// say), then a WM_PAINT for a visible window of the thread whose update region is not empty; that WM_PAINT
// is never removed from the queue: it comes again until the window is validated (BeginPaint, ValidateRect).
// Key and mouse input (platform/gui/windows/window_input.h) arrives among the posted messages, in the order it
// happened; WM_TIMER (platform/gui/windows/window_timers.h) comes last, when nothing else waits.
//
// Sent messages: to a window of the calling thread, SendMessageW calls the procedure at once; to a window of
// another thread of this process it queues the message and blocks until the owner has run it, which the owner
// does only in retrieval that asks for sent messages (GetMessageW, PeekMessageW without PM_QS_* or with
// PM_QS_SENDMESSAGE, MsgWaitForMultipleObjects(Ex) with QS_SENDMESSAGE, a SendMessageW of its own). A window
// destroyed before it runs, or an owner thread that ends, answers 0. Posting limits: window_message_posts.h.
// The windows the desktop describes belong to other programs: posting succeeds and does nothing, sending 0.
//
// Registered messages: one id per name from k_first_registered_message up, names compared without regard to
// case, the same id in every process of the machine until its next boot.
//
// Thread safety: every function may be called from any thread and concerns the calling thread's queue
// unless it names another.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
constexpr UINT k_first_registered_message = 0xC000;

// lParam of WM_QUERYENDSESSION: the session ends by a logoff.
constexpr LPARAM ENDSESSION_LOGOFF = static_cast<LPARAM>(0x80000000u);

// Answers to WM_MOUSEACTIVATE.
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// Kinds of queued input, for the wake masks of MsgWaitForMultipleObjects(Ex) and PeekMessageW's PM_QS_*.
constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_ALLPOSTMESSAGE = 0x0100;
constexpr UINT QS_RAWINPUT = 0x0400;
constexpr UINT QS_TOUCH = 0x0800;
constexpr UINT QS_POINTER = 0x1000;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT | QS_TOUCH | QS_POINTER;
constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;
constexpr UINT PM_QS_INPUT = QS_INPUT << 16;
constexpr UINT PM_QS_POSTMESSAGE = (QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16;
constexpr UINT PM_QS_PAINT = QS_PAINT << 16;
constexpr UINT PM_QS_SENDMESSAGE = QS_SENDMESSAGE << 16;

constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_ALERTABLE = 0x0002;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0xFFFF));
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3));

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // GetTickCount() when it was queued
  POINT pt;    // always (0, 0): the machine has no cursor
};
using LPMSG = MSG*;

// To the window's thread; NULL window: a thread message to the calling thread. FALSE with ERROR_INVALID_WINDOW_
// HANDLE for a window that is gone, ERROR_NOT_SUPPORTED for HWND_BROADCAST, else as window_message_posts.h says.
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// A thread message (window NULL) to a thread of this process that has a queue; ERROR_INVALID_THREAD_ID for
// any other thread id.
BOOL WINAPI PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
// Marks the calling thread's queue: WM_QUIT (wParam `exit_code`) comes once the posted messages are gone.
void WINAPI PostQuitMessage(int exit_code);

// `window`: NULL for every message of the thread, a window for its messages only, (HWND)-1 for thread
// messages only. `first`..`last`: the range of message values (both 0: all).
// Blocks until a message comes; 0 for WM_QUIT, -1 (ERROR_INVALID_WINDOW_HANDLE) for a window filter naming
// no window, else nonzero.
BOOL WINAPI GetMessageW(LPMSG msg, HWND window, UINT first, UINT last);
// PM_REMOVE or PM_NOREMOVE, optionally with PM_NOYIELD and PM_QS_* (which limit the kinds looked at: posted
// messages and WM_QUIT under PM_QS_POSTMESSAGE, WM_PAINT under PM_QS_PAINT, sent ones under PM_QS_SENDMESSAGE).
BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// A key-down makes WM_CHAR (WM_SYSCHAR for WM_SYSKEYDOWN) by the US layout and the thread's key state, queued
// to come next; answers nonzero for WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP as Windows does, else
// FALSE.
BOOL WINAPI TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window and answers what it answered; 0 for a thread message, a
// described window or a window that is gone (ERROR_INVALID_WINDOW_HANDLE), and for a window of another thread
// (ERROR_ACCESS_DENIED). A WM_TIMER that names a TIMERPROC calls it instead (window_timers.h) and answers 0.
LRESULT WINAPI DispatchMessageW(const MSG* msg);
// 0 with ERROR_INVALID_WINDOW_HANDLE for a window that is gone, ERROR_NOT_SUPPORTED for HWND_BROADCAST.
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Waits for one of `handles` (at most MAXIMUM_WAIT_OBJECTS - 1) or for input of `wake_mask` in the calling
// thread's queue: WAIT_OBJECT_0 + i for the lowest signalled handle, WAIT_OBJECT_0 + count for input,
// WAIT_TIMEOUT, or WAIT_FAILED with the last error. Only input new since the thread last looked (a GetMessageW
// or PeekMessageW of its kind) counts, unless MWMO_INPUTAVAILABLE. With QS_SENDMESSAGE, messages sent by other
// threads run at each wake-up and count as input; without it they wait. Posted messages and WM_QUIT are
// QS_POSTMESSAGE (or QS_ALLPOSTMESSAGE) input, a window to paint QS_PAINT input, an elapsed timer QS_TIMER input. Waiting for all handles
// (wait_all TRUE, MWMO_WAITALL) is refused with ERROR_NOT_SUPPORTED; MWMO_ALERTABLE has no effect (no APCs).
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                       DWORD wake_mask);
DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake_mask,
                                         DWORD flags);

// The machine-wide id of `name` (at most 255 characters), the same for every spelling of its case; 0 with
// ERROR_INVALID_PARAMETER for a NULL, empty or longer name, ERROR_NOT_ENOUGH_MEMORY once every id is taken.
UINT WINAPI RegisterWindowMessageW(LPCWSTR name);

// The message filter of User Interface Privilege Isolation: the messages a window of an elevated process lets in
// from the unelevated shell. The machine has no integrity levels between its own windows' messages; the filter
// only decides whether the shell's "TaskbarButtonCreated" reaches a window (platform/gui/detail/taskbar_buttons.h).
// MSGFLT_ALLOW lets the message in, MSGFLT_DISALLOW and MSGFLT_RESET keep it out again.
constexpr DWORD MSGFLT_RESET = 0;
constexpr DWORD MSGFLT_ALLOW = 1;
constexpr DWORD MSGFLT_DISALLOW = 2;
constexpr DWORD MSGFLTINFO_NONE = 0;
struct CHANGEFILTERSTRUCT {
  DWORD cbSize;
  DWORD ExtStatus;
};
// TRUE (ExtStatus MSGFLTINFO_NONE); FALSE with ERROR_INVALID_WINDOW_HANDLE for a handle that names no window
// of this process, ERROR_INVALID_PARAMETER for another action or a structure whose cbSize is not its own.
BOOL WINAPI ChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action, CHANGEFILTERSTRUCT* status);
