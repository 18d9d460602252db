// The names Windows resolves as devices in every folder: "CON", "PRN", "AUX", "NUL", "COM1" to "COM9",
// "LPT1" to "LPT9" and the superscript forms "COM¹" to "LPT³", with any extension and trailing blanks. The
// machine's path resolution and the engine's checks of names from outside input share this one list.
//
// Pure function; safe from any thread.
#pragma once

#include <string_view>

namespace plx::platform {

bool is_reserved_device_name(std::wstring_view component);

}  // namespace plx::platform
