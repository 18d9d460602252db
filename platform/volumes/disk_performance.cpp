// The physical drive a test registers: its performance counters as the test sets them.
#include <cstring>

#include "platform/base/errors.h"
#include "platform/volumes/disk_controls.h"

namespace plx::platform {

// Plays a physical drive whose performance counters are whatever the test last set, and counts how
// often they were read or switched off. Setter, readers and io_control share one lock, so a reply
// never mixes two sets of counters.
void disk_performance_device::set_counters(const DISK_PERFORMANCE& counters) {
  std::lock_guard<std::mutex> g(lock_);
  counters_ = counters;
}

int disk_performance_device::queries() const {
  std::lock_guard<std::mutex> g(lock_);
  return queries_;
}

int disk_performance_device::switched_off() const {
  std::lock_guard<std::mutex> g(lock_);
  return switched_off_;
}

DWORD disk_performance_device::io_control(DWORD code, const void*, DWORD, void* out, DWORD out_size,
                                          DWORD& bytes_returned) {
  bytes_returned = 0;
  std::lock_guard<std::mutex> g(lock_);
  switch (code) {
    case IOCTL_DISK_PERFORMANCE:
      // A buffer that is too small is refused before the count goes up, so queries() tells only of
      // requests that were answered.
      if (!out || out_size < sizeof(DISK_PERFORMANCE)) return ERROR_INSUFFICIENT_BUFFER;
      ++queries_;
      std::memcpy(out, &counters_, sizeof counters_);
      bytes_returned = sizeof counters_;
      return ERROR_SUCCESS;
    case IOCTL_DISK_PERFORMANCE_OFF:
      // Switching off is only counted: the counters stay, and later queries are still answered.
      ++switched_off_;
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace plx::platform
