// Menus: `menu` elements, menu bars (`widget type="menu-bar"`) and popups shown as menus. Their items are
// their child elements without a control of their own (a button in a popup keeps its click). A click of an
// item with a sub-menu (a `menu` or `popup` child) opens it; of any other item raises menu item click in
// place of the click and hides the popups shown around it. In the menu that has the keys (the innermost
// shown popup, else the focused menu or menu bar) the arrows move the current item (:current; up and down,
// in a menu bar left and right, wrapping around) with menu item active, Enter clicks it and Escape hides
// the popup. A menu button (`widget type="menu-button"`) opens and hides its `menu` or `popup` child.
//
// Threading: the element's window's thread.
#pragma once

#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

// A click of a menu item (or of an element inside one); false when `e` is in none.
bool click_menu_item(element& e);
void click_menu_button(element& button);
// A key down for the view's menus; answers whether a menu took it. `focus` is the focus element or null.
bool menu_key(view& v, element* focus, UINT key);

}  // namespace plx::htmlayout
