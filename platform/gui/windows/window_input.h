// Synthesised input: keys enter the machine as a person's would (SendInput, keybd_event), and the key state
// follows them. Keys go to the focus window of the foreground window's thread
// (its active window when nothing has the focus) as WM_KEYDOWN and WM_KEYUP, or WM_SYSKEYDOWN and WM_SYSKEYUP
// for Alt, F10 and keys while Alt is held, with the repeat count, scan code, extended, Alt, previous-state and
// transition bits in lParam. The foreground window is the one this process activated last, else the one the
// desktop describes; input for another program's window is dropped, as that program's own input would be.
//
// GetAsyncKeyState follows the input as it happened (high bit while held, low bit after a press since the
// last call); GetKeyState follows the key messages the calling thread has retrieved (high bit while held,
// low bit the toggle).
//
// Thread safety: any thread may call; the key state is the process's, the retrieved state each thread's.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/window_messages.h"
#include "platform/gui/windows_desktop.h"

constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;

constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;
constexpr BYTE VK_CONTROL = 0x11;
constexpr BYTE VK_MENU = 0x12;
constexpr BYTE VK_CAPITAL = 0x14;
constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_SPACE = 0x20;
constexpr BYTE VK_LEFT = 0x25;
constexpr BYTE VK_UP = 0x26;
constexpr BYTE VK_RIGHT = 0x27;
constexpr BYTE VK_DOWN = 0x28;
constexpr BYTE VK_F4 = 0x73;
constexpr BYTE VK_F10 = 0x79;
constexpr BYTE VK_LBUTTON = 0x01;
constexpr BYTE VK_RBUTTON = 0x02;

constexpr DWORD INPUT_MOUSE = 0;
constexpr DWORD INPUT_KEYBOARD = 1;
constexpr DWORD INPUT_HARDWARE = 2;

constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
constexpr DWORD KEYEVENTF_UNICODE = 0x0004;
constexpr DWORD KEYEVENTF_SCANCODE = 0x0008;

struct MOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;  // 0: the machine's tick count
  ULONG_PTR dwExtraInfo;
};

struct KEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};

struct HARDWAREINPUT {
  DWORD uMsg;
  WORD wParamL;
  WORD wParamH;
};

struct INPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
};
using LPINPUT = INPUT*;

// The events in order; answers how many entered. `size` must be sizeof(INPUT) and `inputs` not NULL
// (else 0, ERROR_INVALID_PARAMETER). Only keyboard events are modelled: a mouse, hardware or Unicode key
// event stops the batch there with ERROR_NOT_SUPPORTED.
UINT WINAPI SendInput(UINT count, LPINPUT inputs, int size);
void WINAPI keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);
SHORT WINAPI GetKeyState(int vk);
SHORT WINAPI GetAsyncKeyState(int vk);
// The US layout's scan code of a virtual key (MAPVK_VK_TO_VSC); 0 for a key it has none for.
UINT WINAPI MapVirtualKeyW(UINT code, UINT map_type);
constexpr UINT MAPVK_VK_TO_VSC = 0;

namespace plx::platform::detail {

// The calling thread retrieved `msg`: its key state follows key messages.
void note_retrieved_input(const MSG& msg);
// The character TranslateMessage makes of a key-down message by the US layout and the calling thread's key
// state, or 0.
wchar_t character_of(const MSG& msg);
// DefWindowProcW's answers to keys (Alt+F4, Alt alone, F10) and WM_SYSCOMMAND; false for other messages.
bool default_key_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

}  // namespace plx::platform::detail
