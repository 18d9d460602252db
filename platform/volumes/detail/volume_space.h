// The stored bytes of the volumes whose sizes the profile gives ("volumes": {"C": {"total", "free"}}): one
// running count per drive in <root>/volume_space.shm, mapped by every process of the machine, so that the
// free bytes shrink as files grow in any process and a growth past them fails with ERROR_DISK_FULL. The
// count starts at the profile's "free" and starts again when a profile with another "free" meets it. Drives
// without sizes are not counted and cost nothing.
//
// Thread safety: every function may be called from any thread and process; the count is guarded by a
// robust process-shared mutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/base/types.h"

namespace plx::platform::detail {

// The free bytes of a counted drive; nothing for a drive the profile gives no sizes.
std::optional<std::uint64_t> volume_free_bytes(wchar_t drive);

// Takes `bytes` from the drive's free bytes: ERROR_DISK_FULL, taking nothing, when they are not there.
DWORD claim_volume_bytes(wchar_t drive, std::uint64_t bytes);
// Gives `bytes` back (a file shrank or went away).
void release_volume_bytes(wchar_t drive, std::uint64_t bytes);

// A file of the drive goes from `old_size` to `new_size`: a growth is claimed (ERROR_DISK_FULL when it does
// not fit), a shrink released. Call before growing and after shrinking.
DWORD resize_on_volume(wchar_t drive, std::uint64_t old_size, std::uint64_t new_size);

// Releases the bytes of the host file at `host` when it is a regular file about to lose its last name.
void release_host_file(wchar_t drive, const std::filesystem::path& host);

}  // namespace plx::platform::detail
