// The machine's logical drives with their types, as the run's system information and the clean-ups that
// walk every local drive need them.
//
// Threading: any thread; nothing is kept between calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace plx::systools {

// The root ("C:\") of every logical drive with its drive type (DRIVE_FIXED, DRIVE_RAMDISK, …), in the order
// of the letters, as Windows lists them.
std::vector<std::pair<std::wstring, UINT>> GetLogicalDrivesWithType();

}  // namespace plx::systools
