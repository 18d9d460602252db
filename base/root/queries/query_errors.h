// Error codes the queries report besides the system's own.
// Constants only; no threading concerns.
#pragma once

#include "platform/base/types.h"

namespace plx::root {

// A required argument is missing (ERROR_BAD_ARGUMENTS).
constexpr DWORD k_error_bad_arguments = 160;
// A read of another process's memory returned fewer bytes than asked for (0xA416).
constexpr DWORD k_error_partial_read = 42006;

}  // namespace plx::root
