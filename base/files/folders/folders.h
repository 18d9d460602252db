// The folders the system works in: the temporary folder, unique file names in a folder, the path of a
// module, the shell's known folders, the program-files folders of each platform, and whether a folder was
// marked case-sensitive.
//
// Failures throw plx::exceptions::error with the Windows error code; the fallbacks of each function swallow
// the failures of the steps before them. The case-sensitivity queries never throw.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <string>

#include "base/environment/platform_kind.h"
#include "platform/base/types.h"

namespace plx::files {

// %TMP%, else %TEMP%, else the Windows folder's Temp, else (not in an elevated process, where an ordinary
// user could have made it) the system drive's \Temp; created and proven writable.
std::wstring get_temp_folder();

// "<folder>\<prefix><16 hex digits>.<extension>" for a random number, created empty and exclusively so that
// nobody else can own that name; the caller writes it or removes it.
std::wstring get_unique_file_name(const std::wstring& folder, const std::wstring& prefix,
                                  const std::wstring& extension);

// The full DOS path of a module of this process (the program for null).
std::wstring get_module_path(HMODULE module = nullptr);

// The path of a known folder, with the fallbacks older systems need for the Windows, System, program-files,
// program-data and application-data folders.
std::wstring get_known_folder_path(const KNOWNFOLDERID& id);

// The program-files and common-files folders for programs of `platform` (x86, x64 or arm).
std::wstring get_program_files_folder(environment::platform_kind platform);
std::wstring get_common_program_files_folder(environment::platform_kind platform);

// True when the directory at `path` ("C:\dir", "\??\C:\dir" or a bare drive "C:") carries the per-directory
// case-sensitive flag of Windows 10; false when it does not, cannot be opened as a directory, or the system
// lacks the native calls or the information class.
bool is_case_sensitive_directory(const std::wstring& path);
// True when the directory at `path` or one of the directories above it carries the flag; `path` itself need
// not exist (a file about to be written into a marked folder counts).
bool is_case_sensitive_path(const std::wstring& path);

}  // namespace plx::files
