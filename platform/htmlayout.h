// The C interface of the machine's HTML engine "HTMLayout.dll": one element tree per window, reached through
// counted element handles and per-window UIDs, with attributes, state bits, selectors and the page dialect's
// parser; and the fixed numbers (event groups and codes, states, control types, value types, notification
// codes, results) that every caller and every later part of the engine shares.
//
// The library exports these functions through its export table only; a program reaches them through
// platform/htmlayout_imports, which resolves each on first call as a delay-load does.
//
// Threading: a window's view and its elements belong to the window's thread; a call about them from another
// thread answers HL_INVALID_HWND. Elements outside any document (created, cloned or detached) may be used from
// any one thread at a time. Handles may be used and unused from any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/gdi/text/gdi_text.h"

extern "C" {

typedef struct hl_element* HELEMENT;

// Results.
typedef int HLRESULT;
constexpr HLRESULT HL_OK = 0;
constexpr HLRESULT HL_INVALID_HWND = 1;
constexpr HLRESULT HL_INVALID_HANDLE = 2;
constexpr HLRESULT HL_NOT_IN_DOCUMENT = 3;  // the handle is valid but its element was deleted or detached
constexpr HLRESULT HL_BAD_PARAMETER = 4;
constexpr HLRESULT HL_FAILED = 5;
constexpr HLRESULT HL_OK_NOT_HANDLED = -1;

// Event groups (the masks of handlers) and the flags on event codes.
constexpr UINT HANDLE_INITIALIZATION = 0x0;  // codes: detached 0, attached 1
constexpr UINT HANDLE_MOUSE = 0x1;
constexpr UINT HANDLE_KEY = 0x2;
constexpr UINT HANDLE_FOCUS = 0x4;
constexpr UINT HANDLE_SCROLL = 0x8;
constexpr UINT HANDLE_TIMER = 0x10;
constexpr UINT HANDLE_SIZE = 0x20;
constexpr UINT HANDLE_DRAW = 0x40;
constexpr UINT HANDLE_DATA_ARRIVED = 0x80;
constexpr UINT HANDLE_BEHAVIOR_EVENT = 0x100;
constexpr UINT HANDLE_METHOD_CALL = 0x200;
constexpr UINT HL_SINKING = 0x8000;
constexpr UINT HL_HANDLED = 0x10000;

constexpr UINT BEHAVIOR_DETACH = 0;
constexpr UINT BEHAVIOR_ATTACH = 1;

// Behaviour events; application codes start at HL_FIRST_APPLICATION_EVENT.
constexpr UINT BUTTON_CLICK = 0;
constexpr UINT BUTTON_PRESS = 1;
constexpr UINT BUTTON_STATE_CHANGED = 2;
constexpr UINT EDIT_VALUE_CHANGING = 3;
constexpr UINT EDIT_VALUE_CHANGED = 4;
constexpr UINT SELECT_SELECTION_CHANGED = 5;
constexpr UINT SELECT_STATE_CHANGED = 6;
constexpr UINT POPUP_REQUEST = 7;
constexpr UINT POPUP_READY = 8;
constexpr UINT POPUP_DISMISSED = 9;
constexpr UINT MENU_ITEM_ACTIVE = 10;
constexpr UINT MENU_ITEM_CLICK = 11;
constexpr UINT CONTEXT_MENU_SETUP = 0xF;
constexpr UINT UI_STATE_CHANGED = 149;
constexpr UINT HL_FIRST_APPLICATION_EVENT = 0x100;

// Keys and the keyboard state.
constexpr UINT KEY_DOWN = 0;
constexpr UINT KEY_UP = 1;
constexpr UINT KEY_CHAR = 2;
constexpr UINT HL_CONTROL_KEY = 1;
constexpr UINT HL_SHIFT_KEY = 2;
constexpr UINT HL_ALT_KEY = 4;

// Mouse, focus and draw codes.
constexpr UINT MOUSE_ENTER = 0;
constexpr UINT MOUSE_LEAVE = 1;
constexpr UINT MOUSE_MOVE = 2;
constexpr UINT MOUSE_UP = 3;
constexpr UINT MOUSE_DOWN = 4;
constexpr UINT MOUSE_DCLICK = 5;
constexpr UINT MOUSE_WHEEL = 6;
constexpr UINT FOCUS_LOST = 0;
constexpr UINT FOCUS_GOT = 1;
constexpr UINT DRAW_BACKGROUND = 0;
constexpr UINT DRAW_CONTENT = 1;
constexpr UINT DRAW_FOREGROUND = 2;

// Method calls.
constexpr UINT DO_CLICK = 0;
constexpr UINT TEXT_SELECTION_GET = 1;
constexpr UINT TEXT_SELECTION_SET = 2;
constexpr UINT GET_VALUE = 0xFD;
constexpr UINT SET_VALUE = 0xFE;
constexpr UINT SCRIPT_CALL = 0xFF;

// Element state bits.
constexpr UINT STATE_LINK = 0x1;
constexpr UINT STATE_HOVER = 0x2;
constexpr UINT STATE_ACTIVE = 0x4;
constexpr UINT STATE_FOCUS = 0x8;
constexpr UINT STATE_VISITED = 0x10;
constexpr UINT STATE_CURRENT = 0x20;
constexpr UINT STATE_CHECKED = 0x40;
constexpr UINT STATE_DISABLED = 0x80;
constexpr UINT STATE_READONLY = 0x100;
constexpr UINT STATE_EXPANDED = 0x200;
constexpr UINT STATE_COLLAPSED = 0x400;
constexpr UINT STATE_FOCUSABLE = 0x2000;
constexpr UINT STATE_TABFOCUS = 0x20000;
constexpr UINT STATE_POPUP = 0x08000000;

// Control types, from an element's tag and `type` attribute.
constexpr UINT CTL_NO = 0;
constexpr UINT CTL_EDIT = 2;
constexpr UINT CTL_NUMERIC = 3;
constexpr UINT CTL_BUTTON = 4;
constexpr UINT CTL_CHECKBOX = 5;
constexpr UINT CTL_RADIO = 6;
constexpr UINT CTL_SELECT_SINGLE = 7;
constexpr UINT CTL_SELECT_MULTIPLE = 8;
constexpr UINT CTL_DD_SELECT = 9;
constexpr UINT CTL_TEXTAREA = 10;
constexpr UINT CTL_HTMLAREA = 11;
constexpr UINT CTL_PASSWORD = 12;
constexpr UINT CTL_PROGRESS = 13;
constexpr UINT CTL_SLIDER = 14;
constexpr UINT CTL_DECIMAL = 15;
constexpr UINT CTL_CURRENCY = 16;
constexpr UINT CTL_SCROLLBAR = 17;
constexpr UINT CTL_HYPERLINK = 18;
constexpr UINT CTL_MENUBAR = 19;
constexpr UINT CTL_MENU = 20;
constexpr UINT CTL_MENUBUTTON = 21;
constexpr UINT CTL_FRAME = 22;
constexpr UINT CTL_DATE = 23;
constexpr UINT CTL_TIME = 24;
constexpr UINT CTL_FRAMESET = 25;
constexpr UINT CTL_TOOLTIP = 26;
constexpr UINT CTL_MASKED_EDIT = 33;

// Value types.
constexpr UINT HL_T_UNDEFINED = 0;
constexpr UINT HL_T_NULL = 1;
constexpr UINT HL_T_BOOL = 2;
constexpr UINT HL_T_INT = 3;
constexpr UINT HL_T_FLOAT = 4;
constexpr UINT HL_T_STRING = 5;

// Notifications to the window's callback (WM_NOTIFY codes) and the kinds of data loaded.
constexpr UINT HLN_CREATE_CONTROL = 0xB00;
constexpr UINT HLN_LOAD_DATA = 0xB01;
constexpr UINT HLN_CONTROL_CREATED = 0xB02;
constexpr UINT HLN_DATA_LOADED = 0xB03;
constexpr UINT HLN_DOCUMENT_COMPLETE = 0xB04;
constexpr UINT HLN_DESTROY_CONTROL = 0xB06;
constexpr UINT HLN_ATTACH_BEHAVIOR = 0xB07;
constexpr UINT HLN_DOCUMENT_LOADED = 0xB0A;
constexpr UINT HLRT_DATA_HTML = 0;
constexpr UINT HLRT_DATA_IMAGE = 1;
constexpr UINT HLRT_DATA_STYLE = 2;
constexpr UINT HLRT_DATA_CURSOR = 3;

// Element locations: the reference (low bits) and the box (high bits) combine.
constexpr UINT HL_ROOT_RELATIVE = 0x01;
constexpr UINT HL_SELF_RELATIVE = 0x02;
constexpr UINT HL_CONTAINER_RELATIVE = 0x03;  // the parent's content box
constexpr UINT HL_VIEW_RELATIVE = 0x04;
constexpr UINT HL_CONTENT_BOX = 0x00;
constexpr UINT HL_PADDING_BOX = 0x10;
constexpr UINT HL_BORDER_BOX = 0x20;
constexpr UINT HL_MARGIN_BOX = 0x30;

// Where HTMLayoutSetElementHtml puts the fragment.
constexpr UINT HL_REPLACE_CONTENT = 0;
constexpr UINT HL_INSERT_AT_START = 1;
constexpr UINT HL_APPEND_AT_END = 2;

// Receivers of texts and of elements; an element callback answering TRUE ends the walk.
typedef void(CALLBACK* HL_WTEXT_RECEIVER)(LPCWSTR text, UINT length, LPVOID param);
typedef void(CALLBACK* HL_BYTES_RECEIVER)(const BYTE* bytes, UINT length, LPVOID param);
typedef BOOL(CALLBACK* HL_ELEMENT_CALLBACK)(HELEMENT element, LPVOID param);

// Handles: every handle the caller keeps beyond a call is used and later unused; the element lives while a
// handle or its document holds it.
HLRESULT WINAPI HTMLayout_UseElement(HELEMENT element);
HLRESULT WINAPI HTMLayout_UnuseElement(HELEMENT element);

// The window's document: its text (UTF-8 or with a byte-order mark), parsed into the window's tree with its
// includes and frames loaded (see HTMLayoutSetCallback); base_url may be null. The first load attaches a view
// to the window.
BOOL WINAPI HTMLayoutLoadHtml(HWND window, const BYTE* html, UINT size, LPCWSTR base_url);

// Navigation. Missing elements answer HL_OK with a null element.
HLRESULT WINAPI HTMLayoutGetRootElement(HWND window, HELEMENT* root);
HLRESULT WINAPI HTMLayoutGetElementUID(HELEMENT element, UINT* uid);
HLRESULT WINAPI HTMLayoutGetElementByUID(HWND window, UINT uid, HELEMENT* element);
HLRESULT WINAPI HTMLayoutGetParentElement(HELEMENT element, HELEMENT* parent);
HLRESULT WINAPI HTMLayoutGetChildrenCount(HELEMENT element, UINT* count);
HLRESULT WINAPI HTMLayoutGetNthChild(HELEMENT element, UINT n, HELEMENT* child);
HLRESULT WINAPI HTMLayoutGetElementIndex(HELEMENT element, UINT* index);
HLRESULT WINAPI HTMLayoutGetPrevSibling(HELEMENT element, HELEMENT* sibling);
HLRESULT WINAPI HTMLayoutGetNextSibling(HELEMENT element, HELEMENT* sibling);
HLRESULT WINAPI HTMLayoutGetElementHwnd(HELEMENT element, HWND* window, BOOL root_window);
// The URL of the document `element` belongs to (the window's document or a frame's), so that a caller can
// judge what a remote page's elements ask by their origin.
HLRESULT WINAPI HTMLayoutGetElementDocumentUrl(HELEMENT element, HL_WTEXT_RECEIVER receiver, LPVOID param);
// Visits `element` and its descendants in document order whose tag (any when null) and attribute `attribute`
// (any element when null) equal the texts (value null: the attribute is present).
HLRESULT WINAPI HTMLayoutVisitElements(HELEMENT element, LPCSTR tag, LPCSTR attribute, LPCWSTR value,
                                       HL_ELEMENT_CALLBACK callback, LPVOID param, DWORD depth);

// Attributes: names compared without case; a value pointer stays valid until the element's attributes change.
HLRESULT WINAPI HTMLayoutGetAttributeCount(HELEMENT element, UINT* count);
HLRESULT WINAPI HTMLayoutGetNthAttribute(HELEMENT element, UINT n, LPCSTR* name, LPCWSTR* value);
HLRESULT WINAPI HTMLayoutGetAttributeByName(HELEMENT element, LPCSTR name, LPCWSTR* value);
// A null value removes the attribute.
HLRESULT WINAPI HTMLayoutSetAttributeByName(HELEMENT element, LPCSTR name, LPCWSTR value);
HLRESULT WINAPI HTMLayoutGetElementType(HELEMENT element, LPCSTR* tag);

// Content.
HLRESULT WINAPI HTMLayoutGetElementInnerText16(HELEMENT element, HL_WTEXT_RECEIVER receiver, LPVOID param);
HLRESULT WINAPI HTMLayoutSetElementInnerText16(HELEMENT element, LPCWSTR text, UINT length);
HLRESULT WINAPI HTMLayoutGetElementHtmlCB(HELEMENT element, BOOL outer, HL_BYTES_RECEIVER receiver, LPVOID param);
HLRESULT WINAPI HTMLayoutSetElementHtml(HELEMENT element, const BYTE* html, DWORD size, UINT where);

// Creation and placement: a created or cloned element is detached and held by the one handle given back.
HLRESULT WINAPI HTMLayoutCreateElement(LPCSTR tag, LPCWSTR text, HELEMENT* element);
HLRESULT WINAPI HTMLayoutCloneElement(HELEMENT element, HELEMENT* clone);
HLRESULT WINAPI HTMLayoutInsertElement(HELEMENT element, HELEMENT parent, UINT index);
HLRESULT WINAPI HTMLayoutDetachElement(HELEMENT element);
HLRESULT WINAPI HTMLayoutDeleteElement(HELEMENT element);

// Selectors (CSS selector lists): within the element's document.
HLRESULT WINAPI HTMLayoutSelectElementsW(HELEMENT element, LPCWSTR selector, HL_ELEMENT_CALLBACK callback,
                                         LPVOID param);
// The element itself or its nearest ancestor within `depth` levels (0: any) matching the selector.
HLRESULT WINAPI HTMLayoutSelectParentW(HELEMENT element, LPCWSTR selector, UINT depth, HELEMENT* found);

// State bits; with `update` the view is updated at once (as HTMLayoutUpdateElement does).
HLRESULT WINAPI HTMLayoutGetElementState(HELEMENT element, UINT* state);
HLRESULT WINAPI HTMLayoutSetElementState(HELEMENT element, UINT bits_to_set, UINT bits_to_clear, BOOL update);

// Event handlers: `proc` gets its tag, the element it is attached to, the event group and the group's record;
// answering TRUE ends the event's route (the event counts as handled). Attaching calls it with the
// initialisation group (HL_INIT_PARAMS, BEHAVIOR_ATTACH), detaching with BEHAVIOR_DETACH.
typedef BOOL(CALLBACK* HL_EVENT_PROC)(LPVOID tag, HELEMENT element, UINT group, LPVOID params);

struct HL_INIT_PARAMS {
  UINT code;  // BEHAVIOR_DETACH or BEHAVIOR_ATTACH
};
struct HL_BEHAVIOR_EVENT_PARAMS {
  UINT code;         // a behaviour event, with HL_SINKING in the sinking phase and HL_HANDLED once handled
  HELEMENT target;   // the element the event is about
  HELEMENT source;   // the element that raised it
  UINT_PTR reason;
};
struct HL_TIMER_PARAMS {
  UINT_PTR id;  // 0 for the element's unnamed timer
};
struct HL_METHOD_PARAMS {
  UINT method;  // DO_CLICK, GET_VALUE, ...; records of other methods begin with this field
};
// Mouse events go to the element under the point (routed; a disabled element, or one inside a disabled
// one, takes none): enter and leave as the element under the mouse changes, moves, presses, releases,
// double clicks and the wheel.
constexpr UINT HL_MAIN_MOUSE_BUTTON = 1;
constexpr UINT HL_PROP_MOUSE_BUTTON = 2;
struct HL_MOUSE_PARAMS {
  UINT code;  // MOUSE_..., with HL_SINKING and HL_HANDLED
  HELEMENT target;
  POINT position;  // from the target's border box
  UINT button_state;  // HL_..._MOUSE_BUTTON; for MOUSE_WHEEL the wheel's turn in notches (an INT, + away)
  UINT key_state;     // HL_CONTROL_KEY, HL_SHIFT_KEY, HL_ALT_KEY
  POINT view_position;  // in the view's client area
};
struct HL_KEY_PARAMS {
  UINT code;  // KEY_DOWN, KEY_UP, KEY_CHAR, with HL_SINKING and HL_HANDLED
  HELEMENT target;
  UINT key_code;  // virtual key, or the character for KEY_CHAR
  UINT key_state;  // HL_CONTROL_KEY, HL_SHIFT_KEY, HL_ALT_KEY
};
struct HL_FOCUS_PARAMS {
  UINT code;  // FOCUS_LOST, FOCUS_GOT, with HL_SINKING
  HELEMENT target;
  BOOL by_mouse;
  BOOL* cancel;
};
struct HL_SCROLL_PARAMS {
  UINT code;
  HELEMENT target;
  INT position;
  BOOL vertical;
};
// Draw events: once the page is painted, each element whose handlers take HANDLE_DRAW gets DRAW_FOREGROUND
// with the paint's device context and its border box in view coordinates, in document order.
struct HL_DRAW_PARAMS {
  UINT code;  // DRAW_BACKGROUND, DRAW_CONTENT, DRAW_FOREGROUND
  HANDLE dc;
  RECT area;
};
// A typed value of the script calls and of get and set value.
struct HL_VALUE {
  UINT type;  // HL_T_...
  INT int_value;
  double float_value;
  LPCWSTR string_value;  // valid during the call
};
// A script call (method SCRIPT_CALL): a named call with typed arguments and a return slot.
struct HL_SCRIPT_CALL_PARAMS {
  HL_METHOD_PARAMS method;
  LPCSTR name;
  UINT argc;
  const HL_VALUE* argv;
  HL_VALUE result;
};

HLRESULT WINAPI HTMLayoutAttachEventHandler(HELEMENT element, HL_EVENT_PROC proc, LPVOID tag, UINT mask);
HLRESULT WINAPI HTMLayoutDetachEventHandler(HELEMENT element, HL_EVENT_PROC proc, LPVOID tag);
// The window-level handler: gets every event after the document's route (the bubbling order's last stop).
HLRESULT WINAPI HTMLayoutWindowAttachEventHandler(HWND window, HL_EVENT_PROC proc, LPVOID tag, UINT mask);
HLRESULT WINAPI HTMLayoutWindowDetachEventHandler(HWND window, HL_EVENT_PROC proc, LPVOID tag);

// A behaviour event routed at once: sinking from the root to `element`, bubbling back, then the window's
// handlers; `*handled` tells whether one answered TRUE.
HLRESULT WINAPI HTMLayoutSendEvent(HELEMENT element, UINT code, HELEMENT source, UINT_PTR reason, BOOL* handled);
// The same, delivered in post order after the current dispatch through a message to the view's window.
HLRESULT WINAPI HTMLayoutPostEvent(HELEMENT element, UINT code, HELEMENT source, UINT_PTR reason);
// A method call to the element's handlers in attach order, then the window's; HL_OK_NOT_HANDLED when none
// took it.
HLRESULT WINAPI HTMLayoutCallBehaviorMethod(HELEMENT element, HL_METHOD_PARAMS* params);
// Element timers on the view's window timers: every `milliseconds` a timer event to the element's handlers
// until one of them answers FALSE or the timer is set to 0.
HLRESULT WINAPI HTMLayoutSetTimer(HELEMENT element, UINT milliseconds);
HLRESULT WINAPI HTMLayoutSetTimerEx(HELEMENT element, UINT milliseconds, UINT_PTR id);

// Get and set value (methods GET_VALUE and SET_VALUE): the element's behaviours answer first, then the
// built-in control.
struct HL_VALUE_PARAMS {
  HL_METHOD_PARAMS method;
  HL_VALUE value;
};
// The text selection of an edit (methods TEXT_SELECTION_GET and SET) in wide characters; set clamps both ends
// to the text (0 to 2147483647 selects all of it), and the caret is at the end of the selection.
struct HL_TEXT_SELECTION_PARAMS {
  HL_METHOD_PARAMS method;
  UINT selection_start;
  UINT selection_end;
};
// The control type from the element's tag and `type` attribute (CTL_...).
HLRESULT WINAPI HTMLayoutControlGetType(HELEMENT element, UINT* type);
// The typed value: check boxes and radios bool, edits string, selects the current option's `value` (else its
// text), progress a number, any other element the value it holds. A string stays valid until the element's
// next value call.
HLRESULT WINAPI HTMLayoutControlGetValue(HELEMENT element, HL_VALUE* value);
HLRESULT WINAPI HTMLayoutControlSetValue(HELEMENT element, const HL_VALUE* value);

// Enabled and visible are inherited: FALSE when the element or an ancestor is disabled (hidden).
HLRESULT WINAPI HTMLayoutIsElementEnabled(HELEMENT element, BOOL* enabled);
HLRESULT WINAPI HTMLayoutIsElementVisible(HELEMENT element, BOOL* visible);

// The focus element of the window's view (null for none) and moving the focus (focus lost and got routed,
// sinking first); disabled and invisible elements take no focus.
HLRESULT WINAPI HTMLayoutGetFocusElement(HWND window, HELEMENT* focus);
HLRESULT WINAPI HTMLayoutSetFocusElement(HELEMENT element);

// Styles. Run-time style properties of one element stand above its style attribute; a null value removes
// one. Get answers the computed value after the styles are resolved (the receiver is not called when the
// element has none).
HLRESULT WINAPI HTMLayoutSetStyleAttribute(HELEMENT element, LPCSTR name, LPCWSTR value);
HLRESULT WINAPI HTMLayoutGetStyleAttribute(HELEMENT element, LPCSTR name, HL_WTEXT_RECEIVER receiver, LPVOID param);
// The window's sheet for its main document (media "screen", "all" or none apply; base_url may be null), and
// a master sheet appended for every document of the process. UTF-8, with or without a byte-order mark.
BOOL WINAPI HTMLayoutSetCSS(HWND window, const BYTE* utf8, UINT size, LPCWSTR base_url, LPCWSTR media);
BOOL WINAPI HTMLayoutAppendMasterCSS(const BYTE* utf8, UINT size);
// Options of the window's view, kept; the smoothing options change nothing here.
constexpr UINT HL_OPTION_SMOOTH_SCROLL = 1;
constexpr UINT HL_OPTION_FONT_SMOOTHING = 4;
BOOL WINAPI HTMLayoutSetOption(HWND window, UINT option, UINT value);
// Updates: a change (state bits, attributes, run-time styles, tree edits) marks the view; an update resolves
// the styles again and binds the behaviours the `behavior` property names (any query resolves first too).
HLRESULT WINAPI HTMLayoutUpdateElement(HELEMENT element, BOOL remeasure);
HLRESULT WINAPI HTMLayoutCommitUpdates(HWND window);
BOOL WINAPI HTMLayoutUpdateWindow(HWND window);

// Layout, in pixels of the view, laid out at the window's client width (each query updates the layout
// first). The document's min-content width and its height at a width; an element's min- and max-content
// border-box widths and its border-box height at a width (measured on the element alone); the content size
// of an element (its border box grown to its descendants'; nothing scrolls, so the position is always 0 and
// the view rectangle is the element's border box); an element's box (HL_*_RELATIVE | HL_*_BOX): HL_NOT_IN_DOCUMENT without a box (not
// displayed, collapsed); the deepest element whose border box holds a point of the view (through frames),
// null for none.
UINT WINAPI HTMLayoutGetMinWidth(HWND window);
UINT WINAPI HTMLayoutGetMinHeight(HWND window, UINT width);
HLRESULT WINAPI HTMLayoutGetElementIntrinsicWidths(HELEMENT element, INT* min_width, INT* max_width);
HLRESULT WINAPI HTMLayoutGetElementIntrinsicHeight(HELEMENT element, INT for_width, INT* height);
HLRESULT WINAPI HTMLayoutGetScrollInfo(HELEMENT element, POINT* position, RECT* view_rect, SIZE* content_size);
HLRESULT WINAPI HTMLayoutGetElementLocation(HELEMENT element, RECT* location, UINT areas);
HLRESULT WINAPI HTMLayoutFindElement(HWND window, POINT point, HELEMENT* element);

// Loading. The window's callback gets every notification as (HL_WM_NOTIFY, 0, record) with the record's
// header first; it is called synchronously on the window's thread.
constexpr UINT HL_WM_NOTIFY = 0x004E;
constexpr UINT HL_MAX_URL = 2048;
struct HL_NOTIFY_HEADER {
  HWND window;
  UINT_PTR id;  // for document loaded and complete: the UID of the document's root
  UINT code;
};
// Load data: the callback may write another URL into `uri` (HL_MAX_URL characters with the terminator) or
// supply the bytes with HTMLayoutDataReady during the call.
struct HL_LOAD_DATA {
  HL_NOTIFY_HEADER header;
  LPWSTR uri;
  UINT kind;           // HLRT_DATA_...
  HELEMENT element;    // the element the data is for (the frame, the include, the link, the image)
  HELEMENT initiator;  // the element that requested it, if any
};
// Data loaded, before the data is parsed: the handler may change the bytes in place.
struct HL_DATA_LOADED {
  HL_NOTIFY_HEADER header;
  LPCWSTR uri;
  BYTE* data;  // null with size 0 when nothing arrived
  DWORD size;
  UINT kind;
  UINT status;  // 200 for data that arrived, the HTTP status (no data) of a failed answer, 1 when nothing did
};
// Data arrived, to the initiator's handlers (HANDLE_DATA_ARRIVED).
struct HL_DATA_ARRIVED_PARAMS {
  HELEMENT initiator;
  LPCWSTR uri;
  const BYTE* data;
  DWORD size;
  UINT kind;
  UINT status;
};
// Attach behaviour, for each name of an element's `behavior` value: the callback answers with the procedure,
// tag and event groups of the handler to attach (a null procedure attaches nothing).
struct HL_ATTACH_BEHAVIOR {
  HL_NOTIFY_HEADER header;
  HELEMENT element;
  LPCSTR behavior_name;  // UTF-8, valid during the call
  HL_EVENT_PROC element_proc;
  LPVOID element_tag;
  UINT element_event_groups;
};
// Hosted controls: a `widget` whose `type` names no built-in control is offered to the callback with create
// control; when it answers a child window of `parent` in `created`, control created follows with the same
// record, and the view keeps that window at the element's content box on every layout (hidden while the
// element has no box). Destroy control tells that the element left the document, or the view is going; the
// view destroys the window itself unless the callback set `window` to null.
struct HL_CREATE_CONTROL {
  HL_NOTIFY_HEADER header;  // id: the element's UID
  HELEMENT element;
  HWND parent;   // the view's window
  HWND created;  // out
};
struct HL_DESTROY_CONTROL {
  HL_NOTIFY_HEADER header;
  HELEMENT element;
  HWND window;  // in and out
};
typedef LRESULT(CALLBACK* HL_NOTIFY_CALLBACK)(UINT message, WPARAM wparam, LPARAM lparam, LPVOID param);
// The process-wide data loader, asked when the window's callback supplied nothing; it answers with
// HTMLayoutDataReady during the call.
typedef BOOL(CALLBACK* HL_DATA_LOADER)(HWND window, LPCWSTR uri, UINT kind, LPVOID param);

HLRESULT WINAPI HTMLayoutSetCallback(HWND window, HL_NOTIFY_CALLBACK callback, LPVOID param);
void WINAPI HTMLayoutSetDataLoader(HL_DATA_LOADER loader, LPVOID param);
// The bytes of the data being loaded for `window` (during its load-data notification or the loader's call).
BOOL WINAPI HTMLayoutDataReady(HWND window, LPCWSTR uri, const BYTE* data, DWORD size);
// Loads `url` for `element`: a frame gets a document, any other element the page as its content; the
// initiator's handlers get the data as it arrives.
HLRESULT WINAPI HTMLayoutRequestElementData(HELEMENT element, LPCWSTR url, UINT kind, HELEMENT initiator);

// Popups: shown in the popup state with popup ready routed from the popup (its source the anchor), hidden
// with popup dismissed.
HLRESULT WINAPI HTMLayoutShowPopup(HELEMENT popup, HELEMENT anchor, UINT placement);
HLRESULT WINAPI HTMLayoutHidePopup(HELEMENT popup);

// The name of a window class the library registers for plain HTML windows (its procedure is the engine's,
// then the default one).
LPCWSTR WINAPI HTMLayoutClassNameW();

// The window procedure of the engine's views: attaches a view on its first call; takes key messages (routed
// to the focus element; handled when a handler or a built-in control took them; the system keys of Alt are
// routed alike and left to the handlers), mouse messages (the same
// way: a press and release on a button, check box, radio, link or option clicks it), its own timers and
// posted events and WM_GETDLGCODE; frees the view at WM_DESTROY once its hosted controls are told (destroy
// control) and every handler is detached, deepest first.
// Every other message is left unhandled.
LRESULT WINAPI HTMLayoutProcND(HWND window, UINT message, WPARAM wparam, LPARAM lparam, BOOL* handled);

}  // extern "C"
