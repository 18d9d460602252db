// Win32 names of kernel objects (events, mutexes, semaphores, ...) and the machine-wide keys they map to.
// "Global\x" is machine-wide; "Local\x" and a plain "x" belong to the profile's session; "Session\<n>\x"
// names session n. Names are case-sensitive, the namespace prefixes included, as the object manager treats
// Win32 object names.
//
// Pure functions apart from reading the machine profile; safe from any thread.
#pragma once

#include <string>

#include "platform/types.h"

namespace plx::platform::detail {

// The key of `name` in the kernel region ("Global\x" or "Local\<session>\x"), empty for an unnamed object
// (nullptr or ""). Returns ERROR_SUCCESS or the Windows error a Create/Open call fails with.
DWORD qualify_object_name(LPCWSTR name, std::string& key);

}  // namespace plx::platform::detail
