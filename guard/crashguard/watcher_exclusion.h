// Which programs never get the process watcher: the file names listed, separated by ";", in the product's
// HKEY_LOCAL_MACHINE key (64-bit view) as "CrashGuardProcessWatcherExclusions"; "python.exe;pythonw.exe;"
// when that cannot be read.
//
// Threading: any thread (reads the registry each call).
#pragma once

#include <string>

namespace plx::crashguard {

// Whether `module_file_name` (without folder) is one of the listed names, compared in full without case.
bool ProcessWatcherExcluded(const std::wstring& module_file_name);
// The same over a list as stored: names separated by ";", empty items dropped.
bool ListedInExclusions(const std::wstring& list, const std::wstring& module_file_name);

}  // namespace plx::crashguard
