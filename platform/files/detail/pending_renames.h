// The machine's list of file operations pending for the next boot: the REG_MULTI_SZ value
// "PendingFileRenameOperations" of HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, in Windows' own
// layout: pairs of NT paths ("\??\C:\from", then "\??\C:\to", "!\??\C:\to" to replace an existing target, or
// an empty string to delete).
//
// Thread safety: may be called from any thread; the value is read and rewritten in one registry transaction,
// holding the machine's "\PendingRenameMutex" where it has one.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform::detail {

struct pending_rename {
  std::wstring source;  // NT path, "\??\C:\..."
  std::wstring target;  // NT path, "!" prefixed to replace; empty to delete the source
};

// Appends one operation. Returns ERROR_SUCCESS or the registry's error.
DWORD append_pending_rename(const pending_rename& op);
// Reads the list and removes the value (the boot consumes it).
DWORD take_pending_renames(std::vector<pending_rename>& out);

}  // namespace plx::platform::detail
