// Small element queries of the HTML dialog: an element's inner text and whether a view point lies in its
// border box.
//
// Threading: the GUI thread of the window that holds the elements.
#pragma once

#include <string>

#include "platform/htmlayout.h"
#include "platform/windows.h"

namespace plx::ui::dialog {

inline std::wstring InnerText(HELEMENT element) {
  std::wstring text;
  if (element)
    HTMLayoutGetElementInnerText16(
        element, [](LPCWSTR chars, UINT length, LPVOID out) { static_cast<std::wstring*>(out)->assign(chars, length); },
        &text);
  return text;
}

// False for a null element or one without a box.
inline bool ContainsViewPoint(HELEMENT element, POINT point) {
  RECT box{};
  return element && HTMLayoutGetElementLocation(element, &box, HL_VIEW_RELATIVE | HL_BORDER_BOX) == HL_OK &&
         PtInRect(&box, point);
}

}  // namespace plx::ui::dialog
