// The checks every exported function makes of its arguments before it touches an element or a view: a live
// handle, the element's window's thread, a document the element is still in.
//
// Threading: called on the caller's thread; the answers hold for that thread.
#pragma once

#include "platform/htmlayout.h"
#include "platform/htmlayout/tree/element.h"
#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

inline HELEMENT to_handle(element* e) { return reinterpret_cast<HELEMENT>(e); }

// The element behind `handle` in `*out`; tree operations (`in_document`) also refuse deleted elements.
HLRESULT check_element(HELEMENT handle, element*& out, bool in_document = true);
// The view of `window` (attached when `attach`) in `*out`, only on the window's thread.
HLRESULT check_window(HWND window, view*& out, bool attach = false);

// The common form of a query about one element: checks the output and the element, then stores what `get`
// answers of it.
template <typename Out, typename Get>
HLRESULT answer(HELEMENT handle, Out* out, Get&& get, bool in_document = true) {
  if (!out) return HL_BAD_PARAMETER;
  *out = Out{};
  element* e = nullptr;
  if (const HLRESULT r = check_element(handle, e, in_document); r != HL_OK) return r;
  *out = get(*e);
  return HL_OK;
}

// The effective state bits: the element's own and those its attributes imply (`disabled`).
UINT element_state(const element& e);

}  // namespace plx::htmlayout
