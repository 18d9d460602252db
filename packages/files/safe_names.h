// Names of files that come from packages, part descriptions and containers are written below a folder the
// engine chose. A safe name stays there: it is one plain file name, not empty, without "\" or "/", without
// a drive or stream colon, not "." or "..", and not a device name (the machine's list of reserved device
// names, COM¹ and LPT³ among them, and the console's CONIN$ and CONOUT$, with or without an extension).
//
// A destination that a script gives a file names a file on a local drive: an optional "X:\" (letter, colon,
// backslash), then safe names joined by "\" or "/" (a symbol such as %ROPATH% is one of them). A device name,
// a stream, a drive-relative "D:name", a UNC or device-namespace path ("\\...") and an empty or trailing part
// name none.
//
// Threading: pure functions.
#pragma once

#include <string_view>

namespace plx::mervik {

bool IsSafeFileName(std::wstring_view name);
bool IsLocalFileDestination(std::wstring_view path);

}  // namespace plx::mervik
