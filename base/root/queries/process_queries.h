// Root-library queries about modules and processes: a module's file path, the image path, the command line
// and the parent of any process of the machine (read through the native process queries, also across the
// 32/64-bit boundary), and whether this process runs elevated as an administrator. Results are Windows error
// codes (0 on success) unless a function says otherwise.
//
// Thread safety: every function may be called from any thread; none keeps state between calls.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plx::root {

// The file path of `module` (nullptr: the main program), complete whatever its length. With `short_form` the
// file must exist (else the attribute query's error) and its 8.3 form is given when one fits in 260
// characters. 8 when the long buffer cannot be had.
DWORD GetModulePath(HMODULE module, std::wstring& path, bool short_form);

// The image path recorded in the process parameters of the process's environment block. On success *path
// is a new NUL-terminated string (empty when the process has no image path) that the caller releases with
// FreeProcessImagePath. 160 without `path`; 127 when the native process query is missing; 42006 when a read
// of the process's memory comes back short.
DWORD GetProcessImagePath(DWORD process_id, wchar_t** path);
void FreeProcessImagePath(wchar_t* path);

// The command line recorded in the process parameters, as GetProcessImagePath gives the image path (empty
// for a process started from outside the machine); released with FreeProcessCommandLine.
DWORD GetProcessCommandLine(DWORD process_id, wchar_t** command_line);
void FreeProcessCommandLine(wchar_t* command_line);

// The id of the process `process_id` inherited from. 160 without `parent`, 127 when no query is available.
DWORD GetParentProcessId(DWORD process_id, DWORD* parent);

// True when this process's token is elevated and holds the Administrators group (S-1-5-32-544); false on
// any failure.
bool IsElevatedAdministrator();
// The run flow's name for the same question.
inline bool IsUserAdmin() { return IsElevatedAdministrator(); }

}  // namespace plx::root
