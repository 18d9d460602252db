// The display this process sees: the profile's "display" (docs/formats/machine-profile.md) until a test
// switch replaces it for this process (plx::platform::set_display), and again after the machine is detached.
//
// Thread safety: both may be called from any thread; the replacement is guarded by one lock.
#pragma once

#include <json/value.h>

namespace plx::platform::detail {

// A copy of the display's description (an object; empty when the profile has none).
Json::Value display_description();
// Replaces the display's description for this process.
void replace_display_description(const Json::Value& display);
// A field of the display's description, or `fallback` when it is missing or no integer.
int display_int(const char* key, int fallback);

}  // namespace plx::platform::detail
