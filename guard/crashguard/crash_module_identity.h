// Who the crash guard is in this process: the log site of its lines (tag "crashguard") and the module that
// holds this copy of it (the executable or a library), by base address, path and folder.
//
// Threading: any thread.
#pragma once

#include <string>

#include "base/log/logger.h"
#include "platform/base/types.h"

namespace plx::crashguard {

inline log::LogSite CrashSite(const char* source_id, int line) { return log::LogSite("crashguard", source_id, line); }

// The module whose code this copy of the crash guard is.
HMODULE CrashGuardModuleHandle();
std::wstring CrashGuardModulePath();
std::wstring CrashGuardModuleFolder();
// True when that module is not the process's executable.
bool CrashGuardInLibrary();

}  // namespace plx::crashguard
