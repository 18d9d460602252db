// Exported functions: handles, the window's document and navigation in the tree.
#include <vector>

#include "platform/gui/desktops/windows_desktop.h"
#include "platform/htmlayout/loading/document_loader.h"
#include "platform/htmlayout/module/api_checks.h"

using namespace plx::htmlayout;

extern "C" {

// Gives programs counted handles to elements and lets them load a page, find elements and walk the
// tree from there. A handle is turned back into an element and checked before use. The simple
// getters pass a small lambda to answer(), while functions that need a view or a callback do their
// own checks and clear their output first, so a failed call leaves null there.
// HTMLayoutVisitElements collects and holds its matches before it calls out.
HLRESULT WINAPI HTMLayout_UseElement(HELEMENT handle) {
  element* e = element::from_handle(handle);
  if (!e) return HL_INVALID_HANDLE;
  e->add_ref();
  return HL_OK;
}

// Gives back one reference taken with HTMLayout_UseElement. The two calls must balance, as an
// extra release would take a reference that belongs to another holder.
HLRESULT WINAPI HTMLayout_UnuseElement(HELEMENT handle) {
  element* e = element::from_handle(handle);
  if (!e) return HL_INVALID_HANDLE;
  e->release();
  return HL_OK;
}

BOOL WINAPI HTMLayoutLoadHtml(HWND window, const BYTE* html, UINT size, LPCWSTR base_url) {
  view* v = nullptr;
  if (check_window(window, v, true) != HL_OK || (!html && size)) return FALSE;
  load_main_document(*v, std::string_view(reinterpret_cast<const char*>(html), html ? size : 0),
                     base_url ? base_url : L"");
  return TRUE;
}

HLRESULT WINAPI HTMLayoutGetRootElement(HWND window, HELEMENT* root) {
  view* v = nullptr;
  if (!root) return HL_BAD_PARAMETER;
  *root = nullptr;
  if (const HLRESULT r = check_window(window, v); r != HL_OK) return r;
  *root = to_handle(v->root());
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetElementUID(HELEMENT handle, UINT* uid) {
  // An element outside a view reports 0, even if its uid field holds a number.
  return answer(handle, uid, [](element& e) { return e.owner ? e.uid : 0u; });
}

HLRESULT WINAPI HTMLayoutGetElementByUID(HWND window, UINT uid, HELEMENT* found) {
  view* v = nullptr;
  if (!found) return HL_BAD_PARAMETER;
  *found = nullptr;
  if (const HLRESULT r = check_window(window, v); r != HL_OK) return r;
  *found = to_handle(v->by_uid(uid));
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetParentElement(HELEMENT handle, HELEMENT* parent) {
  return answer(handle, parent, [](element& e) { return to_handle(e.parent()); });
}

HLRESULT WINAPI HTMLayoutGetChildrenCount(HELEMENT handle, UINT* count) {
  return answer(handle, count, [](element& e) { return static_cast<UINT>(e.child_count()); });
}

HLRESULT WINAPI HTMLayoutGetNthChild(HELEMENT handle, UINT n, HELEMENT* child) {
  return answer(handle, child, [n](element& e) { return to_handle(e.nth_child(n)); });
}

HLRESULT WINAPI HTMLayoutGetElementIndex(HELEMENT handle, UINT* index) {
  return answer(handle, index, [](element& e) { return static_cast<UINT>(e.index_in_parent()); });
}

HLRESULT WINAPI HTMLayoutGetPrevSibling(HELEMENT handle, HELEMENT* out) {
  return answer(handle, out, [](element& e) { return to_handle(e.sibling(-1)); });
}

HLRESULT WINAPI HTMLayoutGetNextSibling(HELEMENT handle, HELEMENT* out) {
  return answer(handle, out, [](element& e) { return to_handle(e.sibling(+1)); });
}

HLRESULT WINAPI HTMLayoutGetElementHwnd(HELEMENT handle, HWND* window, BOOL root_window) {
  element* e = nullptr;
  if (!window) return HL_BAD_PARAMETER;
  *window = nullptr;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  // An element outside a view is no error: the call succeeds and the window stays null.
  if (!e->owner) return HL_OK;
  HWND w = e->owner->window();
  // Climbs until GetParent answers null; a window without a parent is its own root.
  if (root_window)
    for (HWND up = GetParent(w); up; up = GetParent(w)) w = up;
  *window = w;
  return HL_OK;
}

HLRESULT WINAPI HTMLayoutGetElementDocumentUrl(HELEMENT handle, HL_WTEXT_RECEIVER receiver, LPVOID param) {
  element* e = nullptr;
  if (!receiver) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  const std::wstring& url = document_of(e)->document_url;
  // The length counts characters without the terminating null.
  receiver(url.c_str(), static_cast<UINT>(url.size()), param);
  return HL_OK;
}

// The starting element is tested too, unlike in HTMLayoutSelectElementsW, and the walk has no stop
// at document_root. A null tag, attribute or value matches anything.
HLRESULT WINAPI HTMLayoutVisitElements(HELEMENT handle, LPCSTR tag, LPCSTR attribute, LPCWSTR value,
                                       HL_ELEMENT_CALLBACK callback, LPVOID param, DWORD depth) {
  element* e = nullptr;
  if (!callback) return HL_BAD_PARAMETER;
  if (const HLRESULT r = check_element(handle, e); r != HL_OK) return r;
  // The matches are taken first and held, so that callbacks may change the tree; a deleted one is skipped.
  std::vector<element*> found;
  // Each entry carries its distance from the starting element, which is level 0.
  std::vector<std::pair<element*, DWORD>> stack{{e, 0}};
  while (!stack.empty()) {
    auto [at, level] = stack.back();
    stack.pop_back();
    const std::wstring* have = attribute ? at->find_attribute(attribute) : nullptr;
    // The value counts only together with an attribute name; with a null attribute it is ignored.
    if ((!tag || at->tag_is(tag)) && (!attribute || (have && (!value || *have == value)))) {
      at->add_ref();
      found.push_back(at);
    }
    // Depth 0 means no limit. With depth 1 the start (0 + 1 > 1 is false) adds its children, and
    // these (1 + 1 > 1) add none.
    if (depth && level + 1 > depth) continue;
    const std::vector<element*> kids = at->children();
    // Pushed last to first, so that the first child is popped next and matches come in document
    // order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, level + 1});
  }
  bool stopped = false;
  for (element* at : found) {
    // A nonzero answer stops further callbacks, but the loop runs on to release every held
    // element.
    if (!stopped && !at->deleted) stopped = callback(to_handle(at), param) != FALSE;
    at->release();
  }
  return HL_OK;
}

}  // extern "C"
