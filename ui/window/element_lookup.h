// The small element lookups the window core shares: the first element a selection or a visit meets, all the
// elements a selection meets, an attribute's text, an element's UID, whether an element itself matches a
// selector, its inner text.
//
// Threading: the GUI thread of the window that holds the elements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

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

// Every descendant of `under` that matches `selector`, in document order (none without `under`).
inline std::vector<HELEMENT> AllSelected(HELEMENT under, LPCWSTR selector) {
  std::vector<HELEMENT> found;
  if (under)
    HTMLayoutSelectElementsW(
        under, selector,
        [](HELEMENT e, LPVOID out) {
          static_cast<std::vector<HELEMENT>*>(out)->push_back(e);
          return FALSE;
        },
        &found);
  return found;
}

// The first of `under` and its descendants (document order) with tag `tag` (any when null) and attribute
// `attribute` equal to `value`, or null.
inline HELEMENT FirstVisited(HELEMENT under, LPCSTR tag, LPCSTR attribute, LPCWSTR value) {
  HELEMENT found = nullptr;
  if (under) HTMLayoutVisitElements(under, tag, attribute, value, &KeepFirst, &found, 0);
  return found;
}

// The attribute's text, empty when the element lacks it.
inline std::wstring AttributeText(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  if (element) HTMLayoutGetAttributeByName(element, name, &value);
  return value ? value : L"";
}

// The element itself matches `selector` (no ancestor is tested).
inline bool Matches(HELEMENT element, LPCWSTR selector) {
  HELEMENT found = nullptr;
  return element && HTMLayoutSelectParentW(element, selector, 1, &found) == HL_OK && found == element;
}

// The element's inner text, cut to `limit` units.
inline std::wstring InnerText(HELEMENT element, std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  struct receiver {
    std::wstring text;
    std::size_t limit;
  } out{{}, limit};
  if (element)
    HTMLayoutGetElementInnerText16(
        element,
        [](LPCWSTR text, UINT length, LPVOID param) {
          auto* r = static_cast<receiver*>(param);
          r->text.assign(text, std::min<std::size_t>(length, r->limit));
        },
        &out);
  return out.text;
}

inline UINT UidOf(HELEMENT element) {
  UINT uid = 0;
  if (element) HTMLayoutGetElementUID(element, &uid);
  return uid;
}

}  // namespace plx::ui::window
