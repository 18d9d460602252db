// The user's default browser for "http": the ProgId of the user's choice (the newer of "UserChoiceLatest" and
// "UserChoice"), and the table id of the installed browser that registers it (before Windows 8: whose open
// command the shell's association command contains).
//
// Thread safety: stateless; any thread (callers use the GUI thread).
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::ui::browser {

// Raises the registry layer's error when the user's hive cannot be opened or neither choice is recorded.
std::wstring GetUserChoiceProgId();

// 0 when not recognised (a registry error of the user's choice included). Raises plx::exceptions::error
// "Get default browser can not be called from service side." under a service account, before any registry read.
DWORD DetectDefaultBrowser();

}  // namespace plx::ui::browser
