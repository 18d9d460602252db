// What the shutdown blocker program does for each command: the tray icon notification, the shell refresh and
// the blocker itself, which holds a hidden window refusing the end of the session while the watched process runs.
//
// Thread safety: each runs on the program's main thread; the blocker starts its one window thread itself.
#pragma once

#include <string>

#include "shutdownblock/haltrun_command.h"

namespace plx::haltrun {

// The ProductId of the program's own version resource; empty when it has none.
std::wstring own_product_id();
// The tray icon window class of the product `product_id` names.
const wchar_t* tray_window_class(const std::wstring& product_id);

// Posts the command's message to the product's tray icon window; false when no window was found or the product
// id is unknown.
bool notify_ui(const command& c);
void refresh_desktop(const command& c);
// Returns once the watched process has ended (at once for an id that names no process).
void run_blocker(const command& c);

}  // namespace plx::haltrun
