// The common controls library (comctl32): its initialisation. The machine has no standard controls of its
// own (no list views, progress bars, tabs ...): a program that initialises them and then draws its own
// windows, as HTML windows do, needs nothing more, so every initialisation succeeds.
//
// Thread safety: any thread.
#pragma once

#include "platform/base/types.h"

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};

constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
constexpr DWORD ICC_TAB_CLASSES = 0x00000008;
constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;
constexpr DWORD ICC_HOTKEY_CLASS = 0x00000040;
constexpr DWORD ICC_ANIMATE_CLASS = 0x00000080;
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;

// TRUE; FALSE for a null argument or one whose dwSize is not the structure's.
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
// As Windows' own, answers nothing.
void WINAPI InitCommonControls();
