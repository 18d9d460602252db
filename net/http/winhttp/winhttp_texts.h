// Texts of the WinHTTP message handlers: the secure-failure flags, the HTTP date, chunk size lines, and the
// conversion of a SYSTEMTIME (taken as UTC) to seconds since 1970.
//
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"

namespace plx::net {

// The texts of the set flags, in a fixed order, separated by line feeds.
std::string SecureFailureText(std::uint32_t flags);
// "%a, %d %b %Y %H:%M:%S GMT" of the UTC time; empty when the time cannot be converted.
std::string FormatHttpDate(std::int64_t seconds_since_1970);

namespace winhttp {

// The size in lower-case hexadecimal and CR LF.
std::string ChunkSizeLine(std::uint64_t size);
std::int64_t SystemTimeToSeconds(const SYSTEMTIME& time);

}  // namespace winhttp
}  // namespace plx::net
