// Synthesised input: keys and mouse events enter the machine as a person's would (SendInput, keybd_event,
// mouse_event, SetCursorPos), and the key state follows them. Keys go to the focus window of the foreground window's thread
// (its active window when nothing has the focus) as WM_KEYDOWN and WM_KEYUP, or WM_SYSKEYDOWN and WM_SYSKEYUP
// for Alt, F10 and keys while Alt is held, with the repeat count, scan code, extended, Alt, previous-state and
// transition bits in lParam. The foreground window is the session's (window_foreground.h); input made while
// another process's window is in front is dropped: a process's input reaches only its own windows, so never a
// window of another session. Input reaches only the windows of the session's input desktop (SwitchDesktop):
// the mouse is over that desktop's windows, and what would go to a window of another desktop is dropped. Every event counts as this process's last input for the foreground rules.
//
// The mouse goes to the capture window, else to the deepest visible window under the cursor whose hit test
// takes it (regions honoured); a window that is disabled, or lies in one, gets nothing. In the client area
// the messages are WM_MOUSEMOVE and the button messages (client coordinates, MK_* flags), elsewhere their
// WM_NC* forms (the hit-test code, screen coordinates). A press in a window whose top-level window is not
// active first sends WM_MOUSEACTIVATE and activates it (WA_CLICKACTIVE) when the thread retrieves the press;
// MA_ACTIVATEANDEAT and MA_NOACTIVATEANDEAT drop the press. A second press of the same button on the same
// window within 500 ms of the events' own times and 4 pixels is a double click: WM_LBUTTONDBLCLK for classes
// with CS_DBLCLKS, WM_NCLBUTTONDBLCLK always. DefWindowProcW moves the window while the left button is held
// down on its caption, and moves the edges a sizing hit code names while the button is held on a thick frame
// (within the tracking sizes WM_GETMINMAXINFO gives as the sizing starts), pumping the thread's messages until
// it is released, between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE; it toggles maximise on a caption double click.
// Events are routed as they enter: those entered before the loop took the capture went by the cursor's place.
//
// GetAsyncKeyState follows the input as it happened (high bit while held, low bit after a press since the
// last call); GetKeyState follows the key messages the calling thread has retrieved (high bit while held,
// low bit the toggle); GetKeyboardState and SetKeyboardState read and replace that retrieved state.
//
// Thread safety: any thread may call; the key state is the process's, the retrieved state each thread's.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/desktops/windows_desktop.h"

constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;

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
constexpr BYTE VK_F1 = 0x70;
constexpr BYTE VK_F4 = 0x73;
constexpr BYTE VK_F10 = 0x79;
constexpr BYTE VK_F11 = 0x7A;
constexpr BYTE VK_LBUTTON = 0x01;
constexpr BYTE VK_RBUTTON = 0x02;

constexpr DWORD INPUT_MOUSE = 0;
constexpr DWORD INPUT_KEYBOARD = 1;
constexpr DWORD INPUT_HARDWARE = 2;

constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
constexpr DWORD KEYEVENTF_UNICODE = 0x0004;
constexpr DWORD KEYEVENTF_SCANCODE = 0x0008;

constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;  // dx and dy from 0 to 65535 over the primary screen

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
// (else 0, ERROR_INVALID_PARAMETER). A hardware or Unicode key event stops the batch there with
// ERROR_NOT_SUPPORTED.
UINT WINAPI SendInput(UINT count, LPINPUT inputs, int size);
void WINAPI keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);
void WINAPI mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extra);
// The cursor of this process's machine session; moving it makes no message.
BOOL WINAPI SetCursorPos(int x, int y);
BOOL WINAPI GetCursorPos(LPPOINT point);
SHORT WINAPI GetKeyState(int vk);
SHORT WINAPI GetAsyncKeyState(int vk);
// The calling thread's key state that GetKeyState reads, one byte per virtual key (0x80 held, 1 toggled);
// FALSE with ERROR_INVALID_PARAMETER for a null buffer. Setting it changes no input and sends no message.
BOOL WINAPI GetKeyboardState(PBYTE state);
BOOL WINAPI SetKeyboardState(PBYTE state);
// The US layout's scan code of a virtual key (MAPVK_VK_TO_VSC); 0 for a key it has none for.
UINT WINAPI MapVirtualKeyW(UINT code, UINT map_type);
constexpr UINT MAPVK_VK_TO_VSC = 0;

namespace plx::platform::detail {

// The calling thread retrieved `msg`: its key state follows key messages, and a press activates its window
// as WM_MOUSEACTIVATE answers. False when the press is to be dropped.
bool note_retrieved_input(const MSG& msg);
// A mouse event entering the machine.
void enter_mouse(const MOUSEINPUT& event);
// The cursor position.
POINT cursor_position();
// DefWindowProcW's answers to non-client presses (the move and sizing loops, the caption's double click).
bool default_mouse_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
// The character TranslateMessage makes of a key-down message by the US layout and the calling thread's key
// state, or 0.
wchar_t character_of(const MSG& msg);
// DefWindowProcW's answers to keys (Alt+F4, Alt alone, F10) and WM_SYSCOMMAND; false for other messages.
bool default_key_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

}  // namespace plx::platform::detail
