/*
 * Compares the seconds with the largest exactly convertible count before multiplying, because
 * signed overflow is undefined behaviour and could not be detected afterwards.
 */
#include "base/helpers/time_conversion.h"

#include <limits>

namespace plx::utils {

std::int64_t SecondsToMillisecondsSaturated(std::int64_t seconds) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t limit = max / 1000;  // 9,223,372,036,854,775
  if (seconds > limit) return max;
  if (seconds < -limit) return min;
  return seconds * 1000;
}

}  // namespace plx::utils
