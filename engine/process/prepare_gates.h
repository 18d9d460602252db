// The facts the preparation's gates decide on: the clear tool's start modes, the release update channels and
// the machine's SecureBoot state.
//
// Threading: stateless, any thread.
#pragma once

#include <string>

namespace plx::mervik {

// Start modes 14 (with GUI) and 15 (silent) of the clear tool.
inline bool IsClearMode(int start_mode) { return start_mode == 14 || start_mode == 15; }

// The update channels of released builds; any other channel (or none) is an internal build's.
bool IsReleaseChannel(const std::wstring& channel);

// "UEFISecureBootEnabled" of the SecureBoot state key is the 32-bit value 1.
bool IsSecureBootEnabled();

}  // namespace plx::mervik
