// The current offset of local time from UTC in minutes (positive east of UTC), daylight saving included, as
// the telemetry messages carry it. Computed anew at each call from the C library's local time.
//
// Threading: any thread.
#pragma once

#include <cstdint>

namespace plx::tolbin_client {

std::int32_t CurrentTimeZoneMinutes();

}  // namespace plx::tolbin_client
