// Small pieces of installation state outside setup.ini: the reboot marker files of the setup folder and the
// registry values of the product's volatile key and of its definitions updates.
//
// Threading: stateless; any thread. WaitWhileLumicMigrating blocks its caller.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

inline constexpr const wchar_t* kRebootMarker = L"Reboot.txt";
inline constexpr const wchar_t* kZudRebootMarker = L"ZudReboot.txt";
inline constexpr const wchar_t* kFirewallRebootMarker = L"FwReboot.txt";

// True when a file (not a folder) named `marker` exists in `folder`.
bool MarkerExists(const std::wstring& folder, const wchar_t* marker);

// Waits while the product's volatile "LumicMigrating" flag is 1, at most `kLumicMigrationWaitSeconds`; true
// only when it gave up waiting. A migrator that died leaves its flag until the next boot, so the wait must
// end on its own.
inline constexpr std::uint32_t kLumicMigrationWaitSeconds = 300;
bool WaitWhileLumicMigrating();

// The definitions version of the installed product ("UpdateVersion" of its key, 0 when none) and of a
// pending emergency update (its "EmUpdatePending" subkey; the installed version when unreadable, 0 when
// nothing is installed).
void ReadPendingUpdateVersion(std::uint32_t& installed, std::uint32_t& pending);

}  // namespace plx::mervik
