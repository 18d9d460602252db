// Focus and keys of a view: the focus element (focus lost and got routed, sinking first, and the focus state),
// Tab and Shift+Tab over the focusable elements in document order across frames (controls, `tabindex`, the
// focusable state; never disabled or invisible ones), keys routed to the focus element, and then to its
// built-in control: a shown menu takes its keys first, Enter and Space click a focused button, arrows move
// in selects, characters type into edits. The system keys (WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR: Alt held
// or pressed) are routed as key down, key up and character events too, but no built-in control acts on them.
//
// Threading: the window's thread.
#pragma once

#include "platform/htmlayout/tree/view.h"

namespace plx::htmlayout {

// Whether `e` takes the focus (a control, `tabindex` or the focusable state; enabled and visible).
bool focusable(const element& e);
// The focus element, or null when it left the document.
element* focus_of(view& v);
// Moves the focus to `e` (null: none); false when `e` cannot take it.
bool set_focus(view& v, element* e);
// Moves the focus to the next (or previous) focusable element, wrapping around.
void move_focus(view& v, bool backwards);
// A key message (plain or system) of the view's window; answers whether a handler or a built-in control took it.
bool handle_key_message(view& v, UINT message, WPARAM key);

}  // namespace plx::htmlayout
