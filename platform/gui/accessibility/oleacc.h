// Active Accessibility (oleacc): the IAccessible and IEnumVARIANT interfaces with the role, state, navigation
// and selection constants; accessible objects across the WM_GETOBJECT message: a window answers WM_GETOBJECT
// with LresultFromObject of an object, and AccessibleObjectFromWindow (or ObjectFromLresult on the answer)
// gives the asker that object. A result holds one reference to the object until ObjectFromLresult takes it;
// a result is taken once. The machine's standard objects (CreateStdAccessibleObject) are the client and the
// window object of a window; AccessibleObjectFromWindow gives them for the desktop window only (windows that
// do not answer get no proxy), and as the window system is per process, results never cross processes.
//
// Thread safety: any thread; a result may be taken on another thread than the one that made it. A standard
// object reads its window's state on each call and may be called from any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/com.h"
#include "platform/com/com_objects.h"
#include "platform/gui/accessibility/win_events.h"

constexpr UINT WM_GETOBJECT = 0x003D;

// An accessible object and its children, named by child ids: CHILDID_SELF (0) for the object itself, 1 to
// the child count for its simple children. Texts are BSTRs that the caller frees; VARIANTs the caller clears.
struct IAccessible : IDispatch {
  virtual HRESULT get_accParent(IDispatch** parent) = 0;
  virtual HRESULT get_accChildCount(LONG* count) = 0;
  virtual HRESULT get_accChild(VARIANT child, IDispatch** object) = 0;
  virtual HRESULT get_accName(VARIANT child, BSTR* name) = 0;
  virtual HRESULT get_accValue(VARIANT child, BSTR* value) = 0;
  virtual HRESULT get_accDescription(VARIANT child, BSTR* description) = 0;
  virtual HRESULT get_accRole(VARIANT child, VARIANT* role) = 0;
  virtual HRESULT get_accState(VARIANT child, VARIANT* state) = 0;
  virtual HRESULT get_accHelp(VARIANT child, BSTR* help) = 0;
  virtual HRESULT get_accHelpTopic(BSTR* help_file, VARIANT child, LONG* topic) = 0;
  virtual HRESULT get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) = 0;
  virtual HRESULT get_accFocus(VARIANT* child) = 0;
  virtual HRESULT get_accSelection(VARIANT* children) = 0;
  virtual HRESULT get_accDefaultAction(VARIANT child, BSTR* action) = 0;
  virtual HRESULT accSelect(LONG flags, VARIANT child) = 0;
  virtual HRESULT accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) = 0;
  virtual HRESULT accNavigate(LONG direction, VARIANT start, VARIANT* end) = 0;
  virtual HRESULT accHitTest(LONG x, LONG y, VARIANT* child) = 0;
  virtual HRESULT accDoDefaultAction(VARIANT child) = 0;
  virtual HRESULT put_accName(VARIANT child, BSTR name) = 0;
  virtual HRESULT put_accValue(VARIANT child, BSTR value) = 0;

 protected:
  ~IAccessible() = default;
};
extern const IID IID_IAccessible;

constexpr LONG ROLE_SYSTEM_TITLEBAR = 1;
constexpr LONG ROLE_SYSTEM_MENUBAR = 2;
constexpr LONG ROLE_SYSTEM_SCROLLBAR = 3;
constexpr LONG ROLE_SYSTEM_GRIP = 4;
constexpr LONG ROLE_SYSTEM_SOUND = 5;
constexpr LONG ROLE_SYSTEM_CURSOR = 6;
constexpr LONG ROLE_SYSTEM_CARET = 7;
constexpr LONG ROLE_SYSTEM_ALERT = 8;
constexpr LONG ROLE_SYSTEM_WINDOW = 9;
constexpr LONG ROLE_SYSTEM_CLIENT = 10;
constexpr LONG ROLE_SYSTEM_MENUPOPUP = 11;
constexpr LONG ROLE_SYSTEM_MENUITEM = 12;
constexpr LONG ROLE_SYSTEM_TOOLTIP = 13;
constexpr LONG ROLE_SYSTEM_APPLICATION = 14;
constexpr LONG ROLE_SYSTEM_DOCUMENT = 15;
constexpr LONG ROLE_SYSTEM_PANE = 16;
constexpr LONG ROLE_SYSTEM_CHART = 17;
constexpr LONG ROLE_SYSTEM_DIALOG = 18;
constexpr LONG ROLE_SYSTEM_BORDER = 19;
constexpr LONG ROLE_SYSTEM_GROUPING = 20;
constexpr LONG ROLE_SYSTEM_SEPARATOR = 21;
constexpr LONG ROLE_SYSTEM_TOOLBAR = 22;
constexpr LONG ROLE_SYSTEM_STATUSBAR = 23;
constexpr LONG ROLE_SYSTEM_TABLE = 24;
constexpr LONG ROLE_SYSTEM_COLUMNHEADER = 25;
constexpr LONG ROLE_SYSTEM_ROWHEADER = 26;
constexpr LONG ROLE_SYSTEM_COLUMN = 27;
constexpr LONG ROLE_SYSTEM_ROW = 28;
constexpr LONG ROLE_SYSTEM_CELL = 29;
constexpr LONG ROLE_SYSTEM_LINK = 30;
constexpr LONG ROLE_SYSTEM_HELPBALLOON = 31;
constexpr LONG ROLE_SYSTEM_CHARACTER = 32;
constexpr LONG ROLE_SYSTEM_LIST = 33;
constexpr LONG ROLE_SYSTEM_LISTITEM = 34;
constexpr LONG ROLE_SYSTEM_OUTLINE = 35;
constexpr LONG ROLE_SYSTEM_OUTLINEITEM = 36;
constexpr LONG ROLE_SYSTEM_PAGETAB = 37;
constexpr LONG ROLE_SYSTEM_PROPERTYPAGE = 38;
constexpr LONG ROLE_SYSTEM_INDICATOR = 39;
constexpr LONG ROLE_SYSTEM_GRAPHIC = 40;
constexpr LONG ROLE_SYSTEM_STATICTEXT = 41;
constexpr LONG ROLE_SYSTEM_TEXT = 42;
constexpr LONG ROLE_SYSTEM_PUSHBUTTON = 43;
constexpr LONG ROLE_SYSTEM_CHECKBUTTON = 44;
constexpr LONG ROLE_SYSTEM_RADIOBUTTON = 45;
constexpr LONG ROLE_SYSTEM_COMBOBOX = 46;
constexpr LONG ROLE_SYSTEM_DROPLIST = 47;
constexpr LONG ROLE_SYSTEM_PROGRESSBAR = 48;
constexpr LONG ROLE_SYSTEM_DIAL = 49;
constexpr LONG ROLE_SYSTEM_HOTKEYFIELD = 50;
constexpr LONG ROLE_SYSTEM_SLIDER = 51;
constexpr LONG ROLE_SYSTEM_SPINBUTTON = 52;
constexpr LONG ROLE_SYSTEM_DIAGRAM = 53;
constexpr LONG ROLE_SYSTEM_ANIMATION = 54;
constexpr LONG ROLE_SYSTEM_EQUATION = 55;
constexpr LONG ROLE_SYSTEM_BUTTONDROPDOWN = 56;
constexpr LONG ROLE_SYSTEM_BUTTONMENU = 57;
constexpr LONG ROLE_SYSTEM_BUTTONDROPDOWNGRID = 58;
constexpr LONG ROLE_SYSTEM_WHITESPACE = 59;
constexpr LONG ROLE_SYSTEM_PAGETABLIST = 60;
constexpr LONG ROLE_SYSTEM_CLOCK = 61;
constexpr LONG ROLE_SYSTEM_SPLITBUTTON = 62;
constexpr LONG ROLE_SYSTEM_IPADDRESS = 63;
constexpr LONG ROLE_SYSTEM_OUTLINEBUTTON = 64;

constexpr LONG STATE_SYSTEM_NORMAL = 0x0;
constexpr LONG STATE_SYSTEM_UNAVAILABLE = 0x1;
constexpr LONG STATE_SYSTEM_SELECTED = 0x2;
constexpr LONG STATE_SYSTEM_FOCUSED = 0x4;
constexpr LONG STATE_SYSTEM_PRESSED = 0x8;
constexpr LONG STATE_SYSTEM_CHECKED = 0x10;
constexpr LONG STATE_SYSTEM_MIXED = 0x20;
constexpr LONG STATE_SYSTEM_READONLY = 0x40;
constexpr LONG STATE_SYSTEM_HOTTRACKED = 0x80;
constexpr LONG STATE_SYSTEM_DEFAULT = 0x100;
constexpr LONG STATE_SYSTEM_EXPANDED = 0x200;
constexpr LONG STATE_SYSTEM_COLLAPSED = 0x400;
constexpr LONG STATE_SYSTEM_BUSY = 0x800;
constexpr LONG STATE_SYSTEM_FLOATING = 0x1000;
constexpr LONG STATE_SYSTEM_MARQUEED = 0x2000;
constexpr LONG STATE_SYSTEM_ANIMATED = 0x4000;
constexpr LONG STATE_SYSTEM_INVISIBLE = 0x8000;
constexpr LONG STATE_SYSTEM_OFFSCREEN = 0x10000;
constexpr LONG STATE_SYSTEM_SIZEABLE = 0x20000;
constexpr LONG STATE_SYSTEM_MOVEABLE = 0x40000;
constexpr LONG STATE_SYSTEM_SELFVOICING = 0x80000;
constexpr LONG STATE_SYSTEM_FOCUSABLE = 0x100000;
constexpr LONG STATE_SYSTEM_SELECTABLE = 0x200000;
constexpr LONG STATE_SYSTEM_LINKED = 0x400000;
constexpr LONG STATE_SYSTEM_TRAVERSED = 0x800000;
constexpr LONG STATE_SYSTEM_MULTISELECTABLE = 0x1000000;
constexpr LONG STATE_SYSTEM_EXTSELECTABLE = 0x2000000;
constexpr LONG STATE_SYSTEM_ALERT_LOW = 0x4000000;
constexpr LONG STATE_SYSTEM_ALERT_MEDIUM = 0x8000000;
constexpr LONG STATE_SYSTEM_ALERT_HIGH = 0x10000000;
constexpr LONG STATE_SYSTEM_PROTECTED = 0x20000000;
constexpr LONG STATE_SYSTEM_HASPOPUP = 0x40000000;

constexpr LONG NAVDIR_MIN = 0;
constexpr LONG NAVDIR_UP = 1;
constexpr LONG NAVDIR_DOWN = 2;
constexpr LONG NAVDIR_LEFT = 3;
constexpr LONG NAVDIR_RIGHT = 4;
constexpr LONG NAVDIR_NEXT = 5;
constexpr LONG NAVDIR_PREVIOUS = 6;
constexpr LONG NAVDIR_FIRSTCHILD = 7;
constexpr LONG NAVDIR_LASTCHILD = 8;
constexpr LONG NAVDIR_MAX = 9;

constexpr LONG SELFLAG_NONE = 0x0;
constexpr LONG SELFLAG_TAKEFOCUS = 0x1;
constexpr LONG SELFLAG_TAKESELECTION = 0x2;
constexpr LONG SELFLAG_EXTENDSELECTION = 0x4;
constexpr LONG SELFLAG_ADDSELECTION = 0x8;
constexpr LONG SELFLAG_REMOVESELECTION = 0x10;
constexpr LONG SELFLAG_VALID = 0x1F;

// A result (> 0) that holds a reference to `object`'s `iid` interface; E_INVALIDARG for a null object,
// E_NOINTERFACE when it has no such interface (both negative, as Windows returns them).
LRESULT WINAPI LresultFromObject(const IID& iid, WPARAM wparam, IUnknown* object);
// The object of a result as `iid`, with one reference for the caller; the result's own reference is dropped
// and the result is gone. E_INVALIDARG for a result that names nothing (also a taken one), E_NOINTERFACE when
// the object has no such interface (the result is gone all the same), E_POINTER for a null `object`.
HRESULT WINAPI ObjectFromLresult(LRESULT result, const IID& iid, WPARAM wparam, void** object);
// Sends WM_GETOBJECT (wParam 0, lParam `object_id`) to the window and takes the object of a positive answer.
// The desktop window answers its standard object for OBJID_CLIENT and OBJID_WINDOW without a message.
// E_INVALIDARG for a window that is gone, E_FAIL for one that answers 0 or less (no proxies).
HRESULT WINAPI AccessibleObjectFromWindow(HWND window, DWORD object_id, const IID& iid, void** object);

// The standard object of a window (of this process, or the desktop window), with one reference:
// - OBJID_CLIENT, the client area: the window's text as name, ROLE_SYSTEM_CLIENT, STATE_SYSTEM_FOCUSABLE, with
//   STATE_SYSTEM_FOCUSED while the window has its thread's keyboard focus, STATE_SYSTEM_INVISIBLE while it
//   is hidden and STATE_SYSTEM_UNAVAILABLE while it is disabled; the client rectangle in screen coordinates
//   as location; the window object as parent; the child windows (their window objects) as children.
// - OBJID_WINDOW, the window: the same name, ROLE_SYSTEM_WINDOW, the window rectangle, its client object as
//   its only child; as parent the client object of the parent window, for a top-level window the desktop's
//   client object, and none for the desktop's window object.
// Only CHILDID_SELF names the object in its calls (children are objects: get_accChild); a window that went
// answers E_FAIL. E_INVALIDARG for an unknown window, E_NOTIMPL for other object ids, E_POINTER for a null
// `object`, E_NOINTERFACE for an interface other than IUnknown, IDispatch and IAccessible.
HRESULT WINAPI CreateStdAccessibleObject(HWND window, LONG object_id, const IID& iid, void** object);
