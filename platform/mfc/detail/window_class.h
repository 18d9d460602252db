// The framework's window class (procedure AfxWndProc), registered once per module state for its instance.
//
// Thread safety: registration and its end run while the module's framework threads do not race for them
// (AfxWinInit, AfxWinTerm, the first window of the module).
#pragma once

#include "platform/mfc/module_states.h"

namespace plx::mfc::detail {

// The class name for CREATESTRUCTW::lpszClass; registered (for AfxGetInstanceHandle) on first need. Null
// with the last error when it cannot be registered.
LPCWSTR framework_window_class();
// Unregisters it; it stays registered while windows of it are left.
void unregister_window_class(AFX_MODULE_STATE* state);

}  // namespace plx::mfc::detail
