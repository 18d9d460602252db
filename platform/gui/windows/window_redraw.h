// Redrawing a window and its children at once (RedrawWindow): making parts of them invalid or valid,
// erasing and painting them now, and the messages a program sends to have a window paint into a context of
// its own (WM_PRINTCLIENT). A rectangle or region given is in the window's client coordinates and reaches a
// child where it overlaps the child's client area. Children are included with RDW_ALLCHILDREN, left out
// with RDW_NOCHILDREN, and otherwise included unless the window clips them (WS_CLIPCHILDREN), as Windows
// decides.
//
// Thread safety: any thread; WM_PAINT, WM_ERASEBKGND and WM_NCPAINT are sent as SendMessageW sends.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/windows/window_regions.h"
#include "platform/gui/desktops/windows_desktop.h"

constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_PRINTCLIENT = 0x0318;
constexpr LPARAM PRF_CHECKVISIBLE = 0x00000001;
constexpr LPARAM PRF_NONCLIENT = 0x00000002;
constexpr LPARAM PRF_CLIENT = 0x00000004;
constexpr LPARAM PRF_ERASEBKGND = 0x00000008;
constexpr LPARAM PRF_CHILDREN = 0x00000010;
constexpr LPARAM PRF_OWNED = 0x00000020;

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// RDW_INVALIDATE adds `update` (else the bounding box of `region`, else the whole client area) to the update
// regions, to be erased with RDW_ERASE; RDW_VALIDATE takes it out; RDW_NOERASE drops the pending erase.
// RDW_FRAME with RDW_INVALIDATE sends WM_NCPAINT (wParam 1, the whole frame) to each window at once, the
// frame having no picture of its own yet. Then RDW_ERASENOW erases what waits and RDW_UPDATENOW also paints
// it (WM_PAINT), a window before its children. A NULL window is refused with ERROR_INVALID_WINDOW_HANDLE, a
// window of another program ERROR_ACCESS_DENIED. RDW_INTERNALPAINT and RDW_NOINTERNALPAINT change nothing
// (no internal paint messages are made).
BOOL WINAPI RedrawWindow(HWND window, const RECT* update, HRGN region, UINT flags);
