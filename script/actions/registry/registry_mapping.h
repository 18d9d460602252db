// The root-key and wow-target texts of install scripts: a predefined key by its exact name, and the registry
// view flags of "Native", "Wow32" and "Wow64".
//
// Threading: constant tables; safe from any thread.
#pragma once

#include <string>

#include "platform/windows.h"

namespace plx::repository {

// Raises plx::exceptions::error (2) "RootMapping: unknown string '{}'!" for a name it does not know.
HKEY RootMapping(const std::wstring& text);
// Raises plx::exceptions::error (2) "WowMapping: unknown string '{}'!" for any other text, the empty one too.
REGSAM WowMapping(const std::wstring& text);
// The view of an action's wow-target: the native view when absent or empty, else WowMapping.
REGSAM TargetView(const std::wstring& text);

}  // namespace plx::repository
