// Window classes of a process (the user32 class table). Classes are registered per module instance; a
// class registered with no instance belongs to the main program, as Windows does it. CreateWindowExW
// (platform/window_objects.h) makes windows of a class, whose procedure then runs; a class nobody creates a
// window of may carry any value in its window-procedure field (programs publish data that way).
//
// Thread safety: every function may be called from any thread; the table is guarded by one lock.
#pragma once

#include "platform/types.h"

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

// Names compare case-insensitively. 0 with ERROR_CLASS_ALREADY_EXISTS (1410) when the instance already has
// the class, ERROR_INVALID_PARAMETER for a wrong cbSize or a missing name.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* window_class);
// Looks in the instance's classes (NULL: the main program). FALSE with ERROR_CLASS_DOES_NOT_EXIST (1411).
// The returned lpszClassName points at the caller's name, as on Windows.
BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, LPWNDCLASSEXW window_class);
// FALSE with ERROR_CLASS_HAS_WINDOWS while a window of the class exists.
BOOL WINAPI UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
