// Share-mode bookkeeping of open files across every process of the machine, in the kernel region's
// open-file table (keyed by host device and inode). The opens of one file are chained in a hash bucket of
// their key and an open's id names its slot, so no call walks the whole table (a commit that holds thousands
// of files open checks each name in constant time). Entries of processes that are gone are freed by whoever
// meets them, so a killed process stops blocking others.
//
// Thread safety: every function takes the kernel lock itself; call without holding it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/objects/detail/kernel_region.h"
#include "platform/base/types.h"

namespace plx::platform::detail {

struct file_key {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
};

// Records an open of `key` with `access` (specific rights) and `share`, after Windows' check: the new
// access must be allowed by the share mode of every open, and the new share mode must allow the access of
// every open. Opens without read, write or delete access take part in neither side of the check.
// Returns ERROR_SUCCESS with `id` set, ERROR_SHARING_VIOLATION, or ERROR_ACCESS_DENIED while the file is
// marked for deletion.
DWORD claim_share(kernel_mapping& k, file_key key, ACCESS_MASK access, DWORD share, std::uint64_t& id);
// Drops an open. A file is deleted when its last open closes while it is marked for deletion (by this open,
// through `delete_on_close`, or by one closed before): true when the caller's open was that last one and must
// remove the name. Otherwise the mark passes to the opens that remain.
bool release_share(kernel_mapping& k, std::uint64_t id, bool delete_on_close);

// The same check without recording an open (for operations that act on a name, such as delete).
DWORD check_share(kernel_mapping& k, file_key key, ACCESS_MASK access, DWORD share);

// A delete by name: the same check as check_share for DELETE access with full sharing, then every live open
// of `key` is marked for deletion, so that the name goes with the last of them. `marked` is false when there
// is no open, and the caller removes the name itself.
DWORD mark_opens_for_deletion(kernel_mapping& k, file_key key, bool& marked);

// True while an open of `key` is marked for deletion: the name is still there but can be neither opened
// nor reused.
bool delete_pending(kernel_mapping& k, file_key key);

// Whether a delete by name removes the name at once (POSIX semantics, the default of Windows 10 1809,
// build 17763, and later on NTFS) rather than marking an open file for deletion.
bool posix_delete_by_default();

// Marks or clears the delete-pending state of one open.
void set_delete_pending(kernel_mapping& k, std::uint64_t id, bool pending);

// True while any live open of `key` exists other than `except` (0 for none).
bool file_in_use(kernel_mapping& k, file_key key, std::uint64_t except = 0);

struct file_user {
  std::int32_t pid = 0;
  std::uint64_t start_ticks = 0;
  bool operator==(const file_user&) const = default;
};
// The processes with a live open of `key`, each once, in the order of their first open in the table.
std::vector<file_user> file_users(kernel_mapping& k, file_key key);

}  // namespace plx::platform::detail
