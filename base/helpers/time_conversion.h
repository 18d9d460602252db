// Seconds to milliseconds without overflow: INT64_MAX stands for "no time limit" and stays so, and results
// beyond the range saturate.
//
// Thread safety: pure function.
#pragma once

#include <cstdint>

namespace plx::utils {

std::int64_t SecondsToMillisecondsSaturated(std::int64_t seconds);

}  // namespace plx::utils
