// The import stubs of the HTML engine: each function of platform/htmlayout.h resolves its entry in
// "HTMLayout.dll" on its first call and forwards to it (delay_load.h).
#include "platform/htmlayout.h"
#include "platform/htmlayout_imports/import_resolver.h"

// Each macro use defines one C function with its own static slot for the entry's address. The
// first call finds or loads the module, looks the entry up by the stub's own name and stores the
// address; later calls go straight through the slot. A failed lookup throws delay_load_failure,
// even from stubs that return a result code, and leaves the slot empty, so the next call tries
// again. Threads racing on a first call may both resolve the entry. The address is cast to the
// stub's own type, so nothing checks a signature against the library: parameters, their order and
// the forwarded arguments must agree with it.
PLX_HL_IMPORT(HLRESULT, HTMLayout_UseElement, (HELEMENT element),
              (element))
PLX_HL_IMPORT(HLRESULT, HTMLayout_UnuseElement, (HELEMENT element),
              (element))
PLX_HL_IMPORT(BOOL, HTMLayoutLoadHtml, (HWND window, const BYTE* html, UINT size, LPCWSTR base_url),
              (window, html, size, base_url))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetRootElement, (HWND window, HELEMENT* root),
              (window, root))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementUID, (HELEMENT element, UINT* uid),
              (element, uid))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementByUID, (HWND window, UINT uid, HELEMENT* element),
              (window, uid, element))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetParentElement, (HELEMENT element, HELEMENT* parent),
              (element, parent))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetChildrenCount, (HELEMENT element, UINT* count),
              (element, count))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetNthChild, (HELEMENT element, UINT n, HELEMENT* child),
              (element, n, child))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementIndex, (HELEMENT element, UINT* index),
              (element, index))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetPrevSibling, (HELEMENT element, HELEMENT* sibling),
              (element, sibling))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetNextSibling, (HELEMENT element, HELEMENT* sibling),
              (element, sibling))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementHwnd, (HELEMENT element, HWND* window, BOOL root_window),
              (element, window, root_window))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementDocumentUrl, (HELEMENT element, HL_WTEXT_RECEIVER receiver, LPVOID param),
              (element, receiver, param))
PLX_HL_IMPORT(HLRESULT, HTMLayoutVisitElements, (HELEMENT element, LPCSTR tag, LPCSTR attribute, LPCWSTR value, HL_ELEMENT_CALLBACK callback, LPVOID param, DWORD depth),
              (element, tag, attribute, value, callback, param, depth))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetAttributeCount, (HELEMENT element, UINT* count),
              (element, count))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetNthAttribute, (HELEMENT element, UINT n, LPCSTR* name, LPCWSTR* value),
              (element, n, name, value))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetAttributeByName, (HELEMENT element, LPCSTR name, LPCWSTR* value),
              (element, name, value))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetAttributeByName, (HELEMENT element, LPCSTR name, LPCWSTR value),
              (element, name, value))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementType, (HELEMENT element, LPCSTR* tag),
              (element, tag))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementInnerText16, (HELEMENT element, HL_WTEXT_RECEIVER receiver, LPVOID param),
              (element, receiver, param))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetElementInnerText16, (HELEMENT element, LPCWSTR text, UINT length),
              (element, text, length))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementHtmlCB, (HELEMENT element, BOOL outer, HL_BYTES_RECEIVER receiver, LPVOID param),
              (element, outer, receiver, param))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetElementHtml, (HELEMENT element, const BYTE* html, DWORD size, UINT where),
              (element, html, size, where))
PLX_HL_IMPORT(HLRESULT, HTMLayoutCreateElement, (LPCSTR tag, LPCWSTR text, HELEMENT* element),
              (tag, text, element))
PLX_HL_IMPORT(HLRESULT, HTMLayoutCloneElement, (HELEMENT element, HELEMENT* clone),
              (element, clone))
PLX_HL_IMPORT(HLRESULT, HTMLayoutInsertElement, (HELEMENT element, HELEMENT parent, UINT index),
              (element, parent, index))
PLX_HL_IMPORT(HLRESULT, HTMLayoutDetachElement, (HELEMENT element),
              (element))
PLX_HL_IMPORT(HLRESULT, HTMLayoutDeleteElement, (HELEMENT element),
              (element))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSelectElementsW, (HELEMENT element, LPCWSTR selector, HL_ELEMENT_CALLBACK callback, LPVOID param),
              (element, selector, callback, param))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSelectParentW, (HELEMENT element, LPCWSTR selector, UINT depth, HELEMENT* found),
              (element, selector, depth, found))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementState, (HELEMENT element, UINT* state),
              (element, state))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetElementState, (HELEMENT element, UINT bits_to_set, UINT bits_to_clear, BOOL update),
              (element, bits_to_set, bits_to_clear, update))
PLX_HL_IMPORT(HLRESULT, HTMLayoutAttachEventHandler, (HELEMENT element, HL_EVENT_PROC proc, LPVOID tag, UINT mask),
              (element, proc, tag, mask))
PLX_HL_IMPORT(HLRESULT, HTMLayoutDetachEventHandler, (HELEMENT element, HL_EVENT_PROC proc, LPVOID tag),
              (element, proc, tag))
PLX_HL_IMPORT(HLRESULT, HTMLayoutWindowAttachEventHandler, (HWND window, HL_EVENT_PROC proc, LPVOID tag, UINT mask),
              (window, proc, tag, mask))
PLX_HL_IMPORT(HLRESULT, HTMLayoutWindowDetachEventHandler, (HWND window, HL_EVENT_PROC proc, LPVOID tag),
              (window, proc, tag))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSendEvent, (HELEMENT element, UINT code, HELEMENT source, UINT_PTR reason, BOOL* handled),
              (element, code, source, reason, handled))
PLX_HL_IMPORT(HLRESULT, HTMLayoutPostEvent, (HELEMENT element, UINT code, HELEMENT source, UINT_PTR reason),
              (element, code, source, reason))
PLX_HL_IMPORT(HLRESULT, HTMLayoutCallBehaviorMethod, (HELEMENT element, HL_METHOD_PARAMS* params),
              (element, params))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetTimer, (HELEMENT element, UINT milliseconds),
              (element, milliseconds))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetTimerEx, (HELEMENT element, UINT milliseconds, UINT_PTR id),
              (element, milliseconds, id))
PLX_HL_IMPORT(HLRESULT, HTMLayoutControlGetType, (HELEMENT element, UINT* type),
              (element, type))
PLX_HL_IMPORT(HLRESULT, HTMLayoutControlGetValue, (HELEMENT element, HL_VALUE* value),
              (element, value))
PLX_HL_IMPORT(HLRESULT, HTMLayoutControlSetValue, (HELEMENT element, const HL_VALUE* value),
              (element, value))
PLX_HL_IMPORT(HLRESULT, HTMLayoutIsElementEnabled, (HELEMENT element, BOOL* enabled),
              (element, enabled))
PLX_HL_IMPORT(HLRESULT, HTMLayoutIsElementVisible, (HELEMENT element, BOOL* visible),
              (element, visible))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetFocusElement, (HWND window, HELEMENT* focus),
              (window, focus))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetFocusElement, (HELEMENT element),
              (element))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetCallback, (HWND window, HL_NOTIFY_CALLBACK callback, LPVOID param),
              (window, callback, param))
PLX_HL_IMPORT(void, HTMLayoutSetDataLoader, (HL_DATA_LOADER loader, LPVOID param),
              (loader, param))
PLX_HL_IMPORT(BOOL, HTMLayoutDataReady, (HWND window, LPCWSTR uri, const BYTE* data, DWORD size),
              (window, uri, data, size))
PLX_HL_IMPORT(HLRESULT, HTMLayoutRequestElementData, (HELEMENT element, LPCWSTR url, UINT kind, HELEMENT initiator),
              (element, url, kind, initiator))
PLX_HL_IMPORT(HLRESULT, HTMLayoutShowPopup, (HELEMENT popup, HELEMENT anchor, UINT placement),
              (popup, anchor, placement))
PLX_HL_IMPORT(HLRESULT, HTMLayoutHidePopup, (HELEMENT popup),
              (popup))
PLX_HL_IMPORT(LPCWSTR, HTMLayoutClassNameW, (), ())
PLX_HL_IMPORT(LRESULT, HTMLayoutProcND, (HWND window, UINT message, WPARAM wparam, LPARAM lparam, BOOL* handled),
              (window, message, wparam, lparam, handled))
PLX_HL_IMPORT(HLRESULT, HTMLayoutSetStyleAttribute, (HELEMENT element, LPCSTR name, LPCWSTR value),
              (element, name, value))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetStyleAttribute,
              (HELEMENT element, LPCSTR name, HL_WTEXT_RECEIVER receiver, LPVOID param),
              (element, name, receiver, param))
PLX_HL_IMPORT(BOOL, HTMLayoutSetCSS, (HWND window, const BYTE* utf8, UINT size, LPCWSTR base_url, LPCWSTR media),
              (window, utf8, size, base_url, media))
PLX_HL_IMPORT(BOOL, HTMLayoutAppendMasterCSS, (const BYTE* utf8, UINT size),
              (utf8, size))
PLX_HL_IMPORT(BOOL, HTMLayoutSetOption, (HWND window, UINT option, UINT value),
              (window, option, value))
PLX_HL_IMPORT(HLRESULT, HTMLayoutUpdateElement, (HELEMENT element, BOOL remeasure),
              (element, remeasure))
PLX_HL_IMPORT(HLRESULT, HTMLayoutCommitUpdates, (HWND window),
              (window))
PLX_HL_IMPORT(BOOL, HTMLayoutUpdateWindow, (HWND window),
              (window))
PLX_HL_IMPORT(UINT, HTMLayoutGetMinWidth, (HWND window),
              (window))
PLX_HL_IMPORT(UINT, HTMLayoutGetMinHeight, (HWND window, UINT width),
              (window, width))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementIntrinsicWidths, (HELEMENT element, INT* min_width, INT* max_width),
              (element, min_width, max_width))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementIntrinsicHeight, (HELEMENT element, INT for_width, INT* height),
              (element, for_width, height))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetScrollInfo,
              (HELEMENT element, POINT* position, RECT* view_rect, SIZE* content_size),
              (element, position, view_rect, content_size))
PLX_HL_IMPORT(HLRESULT, HTMLayoutGetElementLocation, (HELEMENT element, RECT* location, UINT areas),
              (element, location, areas))
PLX_HL_IMPORT(HLRESULT, HTMLayoutFindElement, (HWND window, POINT point, HELEMENT* element),
              (window, point, element))
