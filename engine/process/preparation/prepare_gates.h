// The facts the preparation's gates decide on: the clear tool's start modes, the release update channels and
// the machine's SecureBoot state.
//
// Threading: stateless, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

// Start modes 14 (with GUI) and 15 (silent) of the clear tool.
inline bool IsClearMode(int start_mode) { return start_mode == 14 || start_mode == 15; }

// The update channels of released builds; any other channel (or none) is an internal build's.
bool IsReleaseChannel(const std::wstring& channel);

// "UEFISecureBootEnabled" of the SecureBoot state key is the 32-bit value 1.
bool IsSecureBootEnabled();

// The built-in link of the next-generation installer for `edition`: the brand's online-installer download
// folder, "release" for the release channels "ixbs", "xal" and "ixus9x" and "beta" for any other, and the
// edition's installer; the brand's page of installation files for an edition without an online installer.
std::wstring BuiltInLumicLink(std::int32_t edition, const std::wstring& update_channel);

}  // namespace plx::mervik
