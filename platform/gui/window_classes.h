// Window classes of a process (the user32 class table). Classes are registered per module instance; a
// class registered with no instance belongs to the main program, as Windows does it. CreateWindowExW
// (platform/gui/window_objects.h) makes windows of a class, whose procedure then runs; a class nobody creates a
// window of may carry any value in its window-procedure field (programs publish data that way).
//
// Thread safety: every function may be called from any thread; the table is guarded by one lock.
#pragma once

#include "platform/base/types.h"

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
using LPWNDCLASSEXW = WNDCLASSEXW*;

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// Stock icons (LoadIconW with a NULL instance).
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_ERROR MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_WARNING MAKEINTRESOURCEW(32515)
#define IDI_INFORMATION MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)

// Names compare case-insensitively. 0 with ERROR_CLASS_ALREADY_EXISTS (1410) when the instance already has
// the class, ERROR_INVALID_PARAMETER for a wrong cbSize or a missing name.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* window_class);
// RegisterClassExW with the same fields and no small icon.
ATOM WINAPI RegisterClassW(const WNDCLASSW* window_class);
// A fixed handle per stock icon (NULL instance); NULL with ERROR_RESOURCE_NAME_NOT_FOUND for another name.
// A module's icon group: the shared icon nearest SM_CXICON × SM_CYICON (platform/gui/gdi/resource_pictures.h).
HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
// Looks in the instance's classes (NULL: the main program). FALSE with ERROR_CLASS_DOES_NOT_EXIST (1411).
// The returned lpszClassName points at the caller's name, as on Windows.
BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, LPWNDCLASSEXW window_class);
// FALSE with ERROR_CLASS_HAS_WINDOWS while a window of the class exists.
BOOL WINAPI UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
