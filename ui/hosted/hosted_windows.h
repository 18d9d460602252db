// The process's registry of live hosted windows: a hosted child enters it when it is made and leaves it when
// it goes, and the key it gets is what its element's "p" attribute carries. Markup (a remote page too) can
// write that attribute, so it holds a key, never an address, and every lookup checks it against the registry:
// a key that names nothing live finds nothing.
//
// Thread safety: any thread; every change and lookup holds the registry's lock. A window found may still be
// destroyed by its own thread afterwards (a message to it then goes nowhere).
#pragma once

#include <string>
#include <string_view>

#include "platform/windows.h"

namespace plx::ui::hosted {

// Enters `window` and answers its key (decimal digits, never reused while the process runs). The window's
// object leaves the registry before its handle can be reused (at the latest when the window is destroyed).
std::wstring RegisterHostedWindow(HWND window);
// Takes the window of `key` out of the registry; an unknown key changes nothing.
void UnregisterHostedWindow(std::wstring_view key);
// The window handle of the live hosted window with `key`, or null (no such key, or its window is gone).
HWND FindHostedWindow(std::wstring_view key);

// The control id of the next hosted child: 10000 for the process's first, one more for each after.
UINT NextHostedControlId();

}  // namespace plx::ui::hosted
