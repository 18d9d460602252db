// A click of an element by the built-in controls (DO_CLICK, Enter and Space): check boxes toggle, a radio
// becomes the checked one of its group (the radios of its document with the same `name`), each with button
// state changed, then the click is routed; a drop-down toggles its popup, an option is chosen in its select
// (select_controls.h), a menu button toggles its menu and a menu item is clicked (menu_controls.h), each
// with its own events in place of the click. Disabled elements (or those inside disabled ones) take no
// click.
//
// Threading: the element's window's thread.
#pragma once

#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

// Answers whether the click was routed (false for a disabled element).
bool click_element(element& e);

}  // namespace plx::htmlayout
