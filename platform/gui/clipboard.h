// The clipboard of the session: one per session, shared by the session's processes and kept in the machine
// root, so that what one process copies another reads. A thread opens it (for a window of its own or none);
// while it is open no other thread, of this process or another, can open it, and only the opening thread
// empties it, puts data on it and reads it. Data is handed over in movable global memory (GMEM_MOVEABLE),
// which a successful SetClipboardData takes over; the handles GetClipboardData answers belong to the
// clipboard. Both are freed when the thread closes or empties the clipboard, as the system may. Of the
// formats the machine keeps CF_UNICODETEXT, whose bytes are UTF-16LE text with a terminating zero unit.
//
// Thread safety: any thread; every change of the session's record is serialised across the machine's
// processes.
#pragma once

#include "platform/base/types.h"

constexpr UINT CF_UNICODETEXT = 13;

// FALSE with ERROR_ACCESS_DENIED while another thread has it open (one of a process that has ended holds it no
// longer); with ERROR_INVALID_WINDOW_HANDLE for a window that is none of this process's.
BOOL WINAPI OpenClipboard(HWND owner);
// FALSE with ERROR_CLIPBOARD_NOT_OPEN when the calling thread has not opened it.
BOOL WINAPI CloseClipboard();
BOOL WINAPI EmptyClipboard();
// The data's handle on success. Null with ERROR_CLIPBOARD_NOT_OPEN, with ERROR_NOT_SUPPORTED for another
// format, or with ERROR_INVALID_HANDLE for memory that is not a movable block; the memory then stays the
// caller's.
HANDLE WINAPI SetClipboardData(UINT format, HANDLE memory);
// A movable block holding the format's bytes; null without the format or with ERROR_CLIPBOARD_NOT_OPEN.
HANDLE WINAPI GetClipboardData(UINT format);
// Needs no open clipboard.
BOOL WINAPI IsClipboardFormatAvailable(UINT format);
