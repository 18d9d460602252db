// Names of files that come from packages, part descriptions and containers are written below a folder the
// engine chose. A safe name stays there: it is one plain file name, not empty, without "\" or "/", without
// a drive or stream colon, not "." or "..", and not a device name (the machine's list of reserved device
// names, COM¹ and LPT³ among them, and the console's CONIN$ and CONOUT$, with or without an extension).
//
// Threading: pure function.
#pragma once

#include <string_view>

namespace plx::mervik {

bool IsSafeFileName(std::wstring_view name);

}  // namespace plx::mervik
