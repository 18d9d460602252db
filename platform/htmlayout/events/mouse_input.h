// Mouse input of a view: each mouse message goes to the element under the point (through frames), routed as
// every event is, with the point in the view and in the element. As the element under the mouse changes the
// old one hears leave and the new one enter, and the hover state follows the elements under it. A left press
// gives the window the keyboard focus, moves the view's focus to the control it lands on and takes the
// capture; a release on the same button, check box, radio, link, drop-down, menu button, clickable element,
// option or menu item it was pressed on clicks it (controls/control_clicks.h) unless a handler took the
// press or the release; the capture going to another window ends the press without a click. A disabled element, or one
// inside a disabled one, takes no mouse: its events reach nobody.
//
// Threading: the window's thread.
#pragma once

#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

bool is_mouse_message(UINT message);
// A mouse message of the view's window; answers whether a handler or a built-in control took it.
bool handle_mouse_message(view& v, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace plx::htmlayout
