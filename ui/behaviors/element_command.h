// The element command record: what a behaviour sends (WM_PX_ELEMENT_COMMAND, wParam = the code, lParam = the
// record) to the window of an element whose click or selection it did not handle itself. The record lives on
// the sender's stack for the duration of the send; its texts are NUL-terminated and cut at 2047 units.
//
// Thread safety: a value, sent to a window of the sender's own thread.
#pragma once

#include "platform/htmlayout.h"
#include "platform/windows.h"

constexpr UINT WM_PX_ELEMENT_COMMAND = WM_USER + 100;  // 1124
// The code of clicks, menu-item clicks and selection changes.
constexpr UINT PX_ELEMENT_COMMAND_CODE = 10001;

struct PxElementCommandRecord {
  static constexpr int kTextUnits = 2048;

  HWND window = nullptr;  // the element's window, which receives the message
  UINT control_id = 0;    // GetDlgCtrlID of that window
  UINT code = 0;          // the message's wParam
  wchar_t first_text[kTextUnits] = {};  // left empty by behaviours
  wchar_t command[kTextUnits] = {};     // "px_command", else the name
  wchar_t name[kTextUnits] = {};        // the first present of "id", "name", "type", "px_command"
  UINT extra = 0;                       // 0 for clicks
  HELEMENT element = nullptr;
};
