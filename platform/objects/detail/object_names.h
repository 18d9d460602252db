// Win32 names of kernel objects (events, mutexes, semaphores, ...) and the machine-wide keys they map to.
// "Global\x" is machine-wide; "Local\x" and a plain "x" belong to the profile's session; "Session\<n>\x"
// names session n. Names are case-sensitive, the namespace prefixes included, as the object manager treats
// Win32 object names.
//
// Pure functions apart from reading the machine profile; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plx::platform::detail {

// The key of `name` in the kernel region ("Global\x" or "Local\<session>\x"), empty for an unnamed object
// (nullptr or ""). Returns ERROR_SUCCESS or the Windows error a Create/Open call fails with.
DWORD qualify_object_name(LPCWSTR name, std::string& key);

// The key of an NT object name (native.h, NtOpenMutant): "\BaseNamedObjects\x" is "Global\x",
// "\Sessions\<n>\BaseNamedObjects\x" is "Local\<n>\x", and a one-component "\x" keeps its text, a key no
// Win32 name reaches. Returns ERROR_SUCCESS, ERROR_PATH_NOT_FOUND for other directories, ERROR_BAD_PATHNAME for
// a name without a leading "\" and ERROR_INVALID_NAME for an empty one.
DWORD qualify_native_object_name(std::wstring_view name, std::string& key);

// The machine's mutant guarding PendingFileRenameOperations (Windows 8 and later).
inline constexpr const char* k_pending_rename_mutant = "\\PendingRenameMutex";

}  // namespace plx::platform::detail
