// Carrying out the file operations recorded for the next boot, as the session manager does early in a boot:
// renames (replacing when the target was marked "!"), deletes of files and of empty folders.
//
// Thread safety: may be called from any thread; the restart runs the list in order on one thread.
#pragma once

#include "platform/files/detail/pending_renames.h"

namespace plx::platform::detail {

// Performs one operation; ERROR_SUCCESS or the Windows error of the failing step.
DWORD perform_pending_rename(const pending_rename& op);

}  // namespace plx::platform::detail
