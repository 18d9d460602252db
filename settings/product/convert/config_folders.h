// Where a settings file of the conversion lies: the folder of its location kind, and its path there.
//
// "USRDIR" is the per-user data folder of the logged-on user. A thread that already impersonates someone
// computes it under that identity and keeps it; otherwise the thread impersonates the active session's user
// for the computation only (undone on every path), and when that user's token cannot be had (a process
// without the TCB privilege) the folder is the process's own user's.
//
// Threading: any thread; the impersonation changes the calling thread's identity only while it computes.
#pragma once

#include <string>

#include "settings/product/convert/categories.h"

namespace plx::projects::dorad::settings_convert {

// "USRDIR": the user's Local AppData folder of the product, "PRGDIR": the program folder, anything else:
// the data folder. Throws exceptions::error with the last error when the impersonation fails.
std::wstring GetConfigFolder(const ConfigInfo& config);
// The folder of GetConfigFolder and the entry's file, joined with exactly one separator.
std::wstring GetConfigPath(const ConfigInfo& config);

}  // namespace plx::projects::dorad::settings_convert
