#include "platform/objects/detail/bounded_tries.h"

#include <time.h>

namespace plx::platform::detail {

std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace plx::platform::detail
