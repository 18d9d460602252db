// NT status codes as Windows error codes, through ntdll's RtlNtStatusToDosError.
//
// Safe from any thread.
#pragma once

#include "platform/base/types.h"

namespace plx::module_identity {

DWORD nt_status_to_windows_error(NTSTATUS status);

}  // namespace plx::module_identity
