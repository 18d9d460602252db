// Window stations and desktops of the machine's sessions. Every session has the window station "WinSta0" with
// a "Default" desktop that always exists; programs open it, create further desktops beside it, put threads on
// them, and switch the session's input desktop. Desktops are machine-wide: every process of the machine in
// the same session sees the same desktops, their security descriptors and the session's input desktop.
//
// Desktop names are compared case-insensitively and reported in the spelling they were made with. A desktop
// lives while any process has a handle to it or a thread on it, and disappears when the last one closes it or
// ends ("Default" never does). Opening an existing desktop checks the requested rights (generic rights mapped
// to desktop rights) against its DACL for the caller's effective token; a handle keeps the rights it was
// granted, and calls that need a right check the handle (ERROR_ACCESS_DENIED). The security descriptor is
// read and replaced with GetSecurityInfo / SetSecurityInfo (SE_WINDOW_OBJECT, platform/objects/object_security.h).
//
// "Default" is owned by SYSTEM and grants all access to SYSTEM, Administrators and the session's user; a
// desktop made with default security is owned by its creator's user and grants all access to that user,
// SYSTEM and Administrators. Its creator gets the rights it asked for. Rights outside the desktop rights
// (SYNCHRONIZE among them) are never granted; ACCESS_SYSTEM_SECURITY needs SeSecurityPrivilege enabled.
//
// Each process is on "WinSta0" of its session and starts with a handle to "Default" (GetThreadDesktop's
// answer for threads never set elsewhere), which it cannot close. The window station has no security of its
// own: opening it grants what was asked.
//
// Thread safety: every function may be called from any thread. A thread's desktop is its own: SetThreadDesktop
// changes only the calling thread's.
#pragma once

#include "platform/objects/object_security.h"
#include "platform/base/types.h"

using HWINSTA = HANDLE;
using HDESK = HANDLE;

constexpr ACCESS_MASK DESKTOP_READOBJECTS = 0x0001;
constexpr ACCESS_MASK DESKTOP_CREATEWINDOW = 0x0002;
constexpr ACCESS_MASK DESKTOP_CREATEMENU = 0x0004;
constexpr ACCESS_MASK DESKTOP_HOOKCONTROL = 0x0008;
constexpr ACCESS_MASK DESKTOP_JOURNALRECORD = 0x0010;
constexpr ACCESS_MASK DESKTOP_JOURNALPLAYBACK = 0x0020;
constexpr ACCESS_MASK DESKTOP_ENUMERATE = 0x0040;
constexpr ACCESS_MASK DESKTOP_WRITEOBJECTS = 0x0080;
constexpr ACCESS_MASK DESKTOP_SWITCHDESKTOP = 0x0100;

constexpr ACCESS_MASK WINSTA_ENUMDESKTOPS = 0x0001;
constexpr ACCESS_MASK WINSTA_READATTRIBUTES = 0x0002;
constexpr ACCESS_MASK WINSTA_ACCESSCLIPBOARD = 0x0004;
constexpr ACCESS_MASK WINSTA_CREATEDESKTOP = 0x0008;
constexpr ACCESS_MASK WINSTA_WRITEATTRIBUTES = 0x0010;
constexpr ACCESS_MASK WINSTA_ACCESSGLOBALATOMS = 0x0020;
constexpr ACCESS_MASK WINSTA_EXITWINDOWS = 0x0040;
constexpr ACCESS_MASK WINSTA_ENUMERATE = 0x0100;
constexpr ACCESS_MASK WINSTA_READSCREEN = 0x0200;
constexpr ACCESS_MASK WINSTA_ALL_ACCESS = 0x037F;

// OpenDesktopW / CreateDesktopW / OpenInputDesktop flags.
constexpr DWORD DF_ALLOWOTHERACCOUNTHOOK = 0x0001;

// GetUserObjectInformationW indexes.
constexpr int UOI_NAME = 2;
constexpr int UOI_TYPE = 3;

// ERROR_FILE_NOT_FOUND for a desktop the caller's window station does not have; ERROR_ACCESS_DENIED when its
// DACL does not grant every right asked for; ERROR_INVALID_PARAMETER for a missing name or unknown flags.
HDESK WINAPI OpenDesktopW(LPCWSTR name, DWORD flags, BOOL inherit, ACCESS_MASK desired_access);
// A new desktop of the caller's window station; `device` and `devmode` must be NULL, and the name must not be
// empty or hold a backslash (ERROR_INVALID_PARAMETER). An existing name is opened as OpenDesktopW opens it,
// with ERROR_ALREADY_EXISTS as the last error. A security descriptor in `attributes` (either form) gives the
// new desktop the parts it has; the rest are the default ones. ERROR_NOT_ENOUGH_QUOTA for a descriptor larger
// than the machine keeps (1 KiB).
HDESK WINAPI CreateDesktopW(LPCWSTR name, LPCWSTR device, PVOID devmode, DWORD flags, ACCESS_MASK desired_access,
                            LPSECURITY_ATTRIBUTES attributes);
// ERROR_BUSY for the handle a thread of this process is on (SetThreadDesktop) and for the process's initial
// desktop handle (GetThreadDesktop's).
BOOL WINAPI CloseDesktop(HDESK desktop);
// Puts the calling thread on the desktop; ERROR_BUSY when the thread owns windows on its current desktop and
// the handle names another.
BOOL WINAPI SetThreadDesktop(HDESK desktop);
// The handle a thread of this process was put on with SetThreadDesktop, else the process's initial handle to
// its session's "Default"; NULL with ERROR_INVALID_PARAMETER for a thread of no process here.
HDESK WINAPI GetThreadDesktop(DWORD thread_id);
// Makes the desktop its session's input desktop; the handle needs DESKTOP_SWITCHDESKTOP. When the input
// desktop disappears, "Default" is the input desktop again.
BOOL WINAPI SwitchDesktop(HDESK desktop);
// The caller's session's input desktop, opened as OpenDesktopW opens a desktop.
HDESK WINAPI OpenInputDesktop(DWORD flags, BOOL inherit, ACCESS_MASK desired_access);

// The process's handle to its window station; never to be closed.
HWINSTA WINAPI GetProcessWindowStation();
// "WinSta0" (case-insensitively) only: ERROR_FILE_NOT_FOUND for any other name.
HWINSTA WINAPI OpenWindowStationW(LPCWSTR name, BOOL inherit, ACCESS_MASK desired_access);
// ERROR_BUSY for the process's own window station handle.
BOOL WINAPI CloseWindowStation(HWINSTA station);

// UOI_NAME (the object's name) and UOI_TYPE ("Desktop" or "WindowStation") of a desktop or window station
// handle; `needed` is in bytes with the terminator (ERROR_INSUFFICIENT_BUFFER when `length` is short). Other
// indexes: ERROR_INVALID_PARAMETER; other handles: ERROR_INVALID_HANDLE.
BOOL WINAPI GetUserObjectInformationW(HANDLE object, int index, PVOID info, DWORD length, LPDWORD needed);
