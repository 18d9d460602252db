// What an element is to an accessibility client: its MSAA role (the first matching rule of the framework's
// table: classes and selectors of the page, control types of the engine, the attribute "role", state bits
// and attributes; 0 for an element that is not accessible) and its MSAA state bits.
//
// Threading: the GUI thread of the window that holds the element.
#pragma once

#include "platform/htmlayout.h"
#include "platform/windows.h"

namespace plx::ui::accessibility {

// The element's role (ROLE_SYSTEM_...), 0 when the element has none.
LONG GetAccessibleRole(HELEMENT element);

// The element's state bits (STATE_SYSTEM_...).
LONG GetAccessibleState(HELEMENT element);

// Whether the element's window (or a window inside it) has its thread's keyboard focus, whatever thread asks.
bool WindowHasKeyboardFocus(HWND window);

// The element is its document's root (it has no parent).
bool IsRoot(HELEMENT element);

}  // namespace plx::ui::accessibility
