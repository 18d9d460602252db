// The dialog manager: dialog windows made from templates in memory or in RT_DIALOG resources (DLGTEMPLATE
// and DLGTEMPLATEEX, platform/gui/dialogs/dialog_templates.h), modal dialogs with their own message loop,
// modeless ones, the default dialog procedure and the keyboard interface of IsDialogMessageW. The system's
// templates carry no items: a template with items is refused with ERROR_NOT_SUPPORTED (a dialog's controls
// are the child windows its procedure makes), as is one naming a menu.
//
// A dialog is a window of the class "#32770" (or of the class its template names), whose procedure is
// DefDlgProcW: it calls the dialog procedure first and does the default work for what that leaves (FALSE).
// Dialog units map to pixels by the base units of the machine's dialog font, fixed at 6 × 13 for a template
// with a font (DS_SETFONT) and at the system font's 8 × 16 otherwise (GetDialogBaseUnits).
//
// A modal dialog disables its owner (a child: its top-level window), shows and activates itself and runs a
// message loop on the calling thread until EndDialog: sent, posted, input, paint and timer messages of the
// thread all run inside it, nested modal dialogs included; then the owner is enabled and activated again, the
// dialog destroyed and the EndDialog value returned. WM_QUIT ends the loop and is posted again.
//
// Thread safety: a dialog belongs to the thread that made it; EndDialog, DefDlgProcW and IsDialogMessageW run
// on that thread. MapDialogRect, GetDialogBaseUnits and GetNextDlgTabItem may be called anywhere (GetDlgItem:
// platform/gui/windows/window_tree.h).
#pragma once

#include "platform/base/types.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"

constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr WORD BN_CLICKED = 0;

constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

constexpr LONG WS_GROUP = 0x00020000;
constexpr LONG WS_TABSTOP = 0x00010000;
constexpr LONG WS_EX_DLGMODALFRAME = 0x00000001;
constexpr LONG WS_EX_CONTROLPARENT = 0x00010000;

constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// The dialog's own window values (GetWindowLongPtrW, SetWindowLongPtrW on a dialog).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(void*));
constexpr int DLGWINDOWEXTRA = 30;

#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
#pragma pack(pop)
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

inline LONG MAKELONG(int low, int high) {
  return static_cast<LONG>(static_cast<DWORD>(low & 0xFFFF) | (static_cast<DWORD>(high & 0xFFFF) << 16));
}
inline WPARAM MAKEWPARAM(int low, int high) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(low, high))); }
inline LRESULT MAKELRESULT(int low, int high) { return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(low, high))); }

// Modal. −1 when the window cannot be made (the template's error, or CreateWindowExW's).
INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND owner,
                                       DLGPROC procedure, LPARAM init_param);
// The template is the RT_DIALOG resource `name` of `instance` (NULL: the main program).
INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC procedure, LPARAM init_param);
// Modeless: the dialog after WM_INITDIALOG, shown and activated when its template has WS_VISIBLE; NULL on
// failure.
HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND owner,
                                       DLGPROC procedure, LPARAM init_param);
HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC procedure, LPARAM init_param);
// Ends a modal dialog with `result` once its procedure returns to the loop; FALSE for a window that is no
// dialog.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
// The dialog procedure, then: WM_CLOSE posts WM_COMMAND IDCANCEL; DM_SETDEFID sets the default id that
// DM_GETDEFID answers (MAKELRESULT(id, DC_HASDEFID), 0 while none is set); WM_NEXTDLGCTL focuses the control
// in wParam (lParam nonzero) or the next (wParam 0) or previous tab stop; activation gives the focus back to
// the control that had it, else the first tab stop; everything else as DefWindowProcW. When the dialog
// procedure answers TRUE, the answer is DWLP_MSGRESULT, or the procedure's own for WM_INITDIALOG.
LRESULT WINAPI DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// For a message to `dialog` or a window inside it: handles Tab and Shift+Tab (the next or previous
// WS_TABSTOP child), Enter (WM_COMMAND of the default id, IDOK without one) and Esc (WM_COMMAND IDCANCEL)
// unless the focus window's WM_GETDLGCODE answer takes the key (DLGC_WANTTAB for Tab, DLGC_WANTALLKEYS for
// all), and translates and dispatches every other message; TRUE. FALSE for other messages, untouched.
BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg);
// Dialog units of `dialog` to pixels.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
// MAKELONG of the system font's average width (8) and height (16).
LONG WINAPI GetDialogBaseUnits();
// The WS_TABSTOP child that is visible and enabled after `control` (before it with `previous`), wrapping
// round, in the children's z-order (the order they were made in); the first (last) for a NULL control; NULL
// when there is none.
HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

namespace plx::platform::detail {

// A dialog's DWLP_* value; false when `window` is no dialog or `index` is none of them.
bool dialog_window_long(HWND window, int index, LONG_PTR& value);
// Sets one; false as above.
bool set_dialog_window_long(HWND window, int index, LONG_PTR value, LONG_PTR& previous);
// A window that goes away forgets its dialog state.
void forget_dialog(HWND window);

}  // namespace plx::platform::detail
