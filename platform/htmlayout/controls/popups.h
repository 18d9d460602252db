// Popups: an element shown in the popup state (which the style sheets read to show it), with popup ready
// routed from it (its source the anchor) when it is shown and popup dismissed when it is hidden. Drop-down
// selects, menu buttons and HTMLayoutShowPopup share them.
//
// Threading: the element's window's thread.
#pragma once

#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

// Shows `popup`; false (and no event) when it is shown already.
bool show_popup(element& popup, element* anchor);
// Opens the popup of `owner` (a drop-down, a menu button, a menu item with a sub-menu): popup request from
// the owner (its source the popup), then shown with `owner` as anchor unless a handler deleted either.
void open_popup(element& owner, element& popup);
// Hides `popup`; false (and no event) when it is not shown.
bool hide_popup(element& popup);
// The innermost popup shown in the view (the last in document order), or null.
element* shown_popup(view& v);

}  // namespace plx::htmlayout
