// The accessible names of elements: the name computed when an element becomes accessible ("title_id", else
// the string its "IDS" names, else its inner text), the name asked for later (GetAccessibleName:
// "acc_text", the caption of a menu item or combo box, the label of a text field, else the inner text), and
// the label of a field (FindFieldLabel: the cell before its cell, or its previous sibling, with "IDS").
//
// Threading: the GUI thread of the window that holds the element.
#pragma once

#include <optional>
#include <string>

#include "platform/htmlayout.h"
#include "platform/windows.h"

namespace plx::ui::accessibility {

// The most UTF-16 units a name holds.
inline constexpr std::size_t kNameUnits = 10000;

// The name at attach. A string that cannot be loaded leaves the name empty.
std::wstring AttachName(HELEMENT element);

// The name on request; `role` is the element's cached role.
std::wstring GetAccessibleName(HELEMENT element, LONG role);

// The label text of a field; none when it has no label (or the label names no string).
std::optional<std::wstring> FindFieldLabel(HELEMENT element);

}  // namespace plx::ui::accessibility
