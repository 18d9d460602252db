// The test of the end of a run whether the product's service started it moments ago (then the service
// already knows of the program update it asked for).
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::mervik {

// True when the parent of `process_id` runs an image named `service_image` (case-insensitively) and the
// process was created at most 30 seconds before `now` (seconds since 1970). False when either cannot be
// found out.
// Seconds since 1970 of a FILETIME (100 ns since 1601).
std::int64_t UnixSeconds(const FILETIME& time);

bool StartedRecentlyBy(DWORD process_id, const std::wstring& service_image, std::int64_t now);

}  // namespace plx::mervik
