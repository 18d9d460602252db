// The small element lookups the window core shares: the first element a selection or a visit meets, whether
// an element matches a selector, an attribute's text, an element's UID.
//
// Threading: the GUI thread of the window that holds the elements.
#pragma once

#include <string>

#include "platform/htmlayout.h"

namespace plx::ui::window {

inline BOOL CALLBACK KeepFirst(HELEMENT element, LPVOID found) {
  *static_cast<HELEMENT*>(found) = element;
  return TRUE;
}

// The first descendant of `under` (in its document) that matches `selector`, or null.
inline HELEMENT FirstSelected(HELEMENT under, LPCWSTR selector) {
  HELEMENT found = nullptr;
  if (under) HTMLayoutSelectElementsW(under, selector, &KeepFirst, &found);
  return found;
}

// The first of `under` and its descendants (document order) with tag `tag` (any when null) and attribute
// `attribute` equal to `value`, or null.
inline HELEMENT FirstVisited(HELEMENT under, LPCSTR tag, LPCSTR attribute, LPCWSTR value) {
  HELEMENT found = nullptr;
  if (under) HTMLayoutVisitElements(under, tag, attribute, value, &KeepFirst, &found, 0);
  return found;
}

// Whether the element itself (no ancestor) matches `selector`.
inline bool Matches(HELEMENT element, LPCWSTR selector) {
  HELEMENT found = nullptr;
  return element && HTMLayoutSelectParentW(element, selector, 1, &found) == HL_OK && found == element;
}

// The attribute's text, empty when the element lacks it.
inline std::wstring AttributeText(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  if (element) HTMLayoutGetAttributeByName(element, name, &value);
  return value ? value : L"";
}

inline UINT UidOf(HELEMENT element) {
  UINT uid = 0;
  if (element) HTMLayoutGetElementUID(element, &uid);
  return uid;
}

}  // namespace plx::ui::window
