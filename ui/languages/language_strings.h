// Strings of a language module, strictly: one string resource by id from a loaded module whose string tables
// hold the UI texts. Unlike the page localisation, a missing module or string is an error, not an empty text;
// a string that fills the 520-unit buffer comes back cut to 519 units with a warning.
//
// Thread safety: any thread (the module must stay loaded for the call).
#pragma once

#include <string>

#include "platform/windows.h"

namespace plx::languages {

// The buffer the string is loaded into, its terminating zero included.
inline constexpr int kStringBufferUnits = 520;

// String `id` of `module`. Throws plx::exceptions::error: "language dll param missing" for a null module;
// "Unable to retrieve string(id: <id>) from language dll." with the last error as code when the string
// cannot be loaded (an empty string resource counts as missing).
std::wstring GetString(UINT id, HMODULE module);

}  // namespace plx::languages
