// Window events (WinEvents): NotifyWinEvent raises an event, SetWinEventHook installs a hook that receives the
// events of a range, UnhookWinEvent removes it. Only out-of-context hooks exist: an event is queued to the
// hooking thread and its procedure runs on that thread from its message retrieval (GetMessageW, PeekMessageW,
// MsgWaitForMultipleObjects(Ex) with QS_SENDMESSAGE: where messages sent by other threads run), in the order
// the events were raised, with the event, window, object id, child id, raising thread and the tick count when
// it was raised. The window system is per process, so events never cross processes: a hook for another
// process id sees none. A hook ends with UnhookWinEvent or with its thread; what was queued to it is dropped.
//
// Thread safety: NotifyWinEvent from any thread; SetWinEventHook hooks the calling thread; UnhookWinEvent from
// any thread.
#pragma once

#include "platform/base/types.h"

struct HWINEVENTHOOK__;
using HWINEVENTHOOK = HWINEVENTHOOK__*;

using WINEVENTPROC = void(CALLBACK*)(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object_id, LONG child_id,
                                     DWORD event_thread, DWORD event_time);

constexpr DWORD WINEVENT_OUTOFCONTEXT = 0x0000;
constexpr DWORD WINEVENT_SKIPOWNTHREAD = 0x0001;
constexpr DWORD WINEVENT_SKIPOWNPROCESS = 0x0002;
constexpr DWORD WINEVENT_INCONTEXT = 0x0004;

constexpr DWORD EVENT_MIN = 0x00000001;
constexpr DWORD EVENT_MAX = 0x7FFFFFFF;
constexpr DWORD EVENT_SYSTEM_FOREGROUND = 0x0003;
constexpr DWORD EVENT_SYSTEM_MENUPOPUPSTART = 0x0006;
constexpr DWORD EVENT_SYSTEM_MENUPOPUPEND = 0x0007;
constexpr DWORD EVENT_OBJECT_CREATE = 0x8000;
constexpr DWORD EVENT_OBJECT_DESTROY = 0x8001;
constexpr DWORD EVENT_OBJECT_SHOW = 0x8002;
constexpr DWORD EVENT_OBJECT_HIDE = 0x8003;
constexpr DWORD EVENT_OBJECT_REORDER = 0x8004;
constexpr DWORD EVENT_OBJECT_FOCUS = 0x8005;
constexpr DWORD EVENT_OBJECT_SELECTION = 0x8006;
constexpr DWORD EVENT_OBJECT_STATECHANGE = 0x800A;
constexpr DWORD EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
constexpr DWORD EVENT_OBJECT_NAMECHANGE = 0x800C;
constexpr DWORD EVENT_OBJECT_VALUECHANGE = 0x800E;

constexpr LONG OBJID_WINDOW = 0x00000000;
constexpr LONG OBJID_SYSMENU = static_cast<LONG>(0xFFFFFFFF);
constexpr LONG OBJID_TITLEBAR = static_cast<LONG>(0xFFFFFFFE);
constexpr LONG OBJID_MENU = static_cast<LONG>(0xFFFFFFFD);
constexpr LONG OBJID_CLIENT = static_cast<LONG>(0xFFFFFFFC);
constexpr LONG OBJID_VSCROLL = static_cast<LONG>(0xFFFFFFFB);
constexpr LONG OBJID_HSCROLL = static_cast<LONG>(0xFFFFFFFA);
constexpr LONG OBJID_SIZEGRIP = static_cast<LONG>(0xFFFFFFF9);
constexpr LONG OBJID_CARET = static_cast<LONG>(0xFFFFFFF8);
constexpr LONG OBJID_CURSOR = static_cast<LONG>(0xFFFFFFF7);
constexpr LONG OBJID_ALERT = static_cast<LONG>(0xFFFFFFF6);
constexpr LONG OBJID_SOUND = static_cast<LONG>(0xFFFFFFF5);
constexpr LONG CHILDID_SELF = 0;

// Queues the event to every live hook whose range holds it and whose process and thread filters accept the
// calling thread; returns before any procedure runs.
void WINAPI NotifyWinEvent(DWORD event, HWND window, LONG object_id, LONG child_id);
// Hooks events `event_min`..`event_max` raised by process `process_id` (0: any) and thread `thread_id` (0:
// any) for the calling thread. `module` is ignored out of context. NULL with ERROR_INVALID_PARAMETER for a
// null procedure or an empty range, ERROR_NOT_SUPPORTED for WINEVENT_INCONTEXT.
HWINEVENTHOOK WINAPI SetWinEventHook(DWORD event_min, DWORD event_max, HMODULE module, WINEVENTPROC procedure,
                                     DWORD process_id, DWORD thread_id, DWORD flags);
// FALSE with ERROR_INVALID_HANDLE for a hook that is not (or no longer) installed.
BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hook);
