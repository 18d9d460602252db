// How the native file calls report: Windows errors of the file family turned into the statuses Windows gives
// for them, and the I/O status block every call fills.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include "platform/base/native.h"

namespace plx::platform::detail {

// A Windows error as the status of the Win32 facility, which RtlNtStatusToDosError turns back into it
// (the few the native calls name themselves excepted).
NTSTATUS status_of_error(DWORD error);

// The status Windows reports for a failed open or rename: missing names and folders, collisions, sharing
// violations, bad names; anything else as status_of_error.
NTSTATUS file_status(DWORD error);

// Stores `status` and `information` in the block when there is one; returns `status`.
NTSTATUS finish(PIO_STATUS_BLOCK io_status, NTSTATUS status, ULONG_PTR information);

}  // namespace plx::platform::detail
