// Test hook of the machine's WinHTTP: counts of this process's WinHTTP handles, so that a test can tell that
// every handle a caller opened was closed exactly once (opened and closed grow alike, nothing stays open, and
// no close named a handle that was not open).
//
// Thread safety: any thread; the four counts are read together under the handle table's lock.
#pragma once

#include <cstdint>

namespace plx::platform {

struct winhttp_handle_counts {
  std::uint64_t opened = 0;   // handles handed out
  std::uint64_t closed = 0;   // WinHttpCloseHandle calls that closed an open handle
  std::uint64_t refused = 0;  // WinHttpCloseHandle calls that named no open handle (closed already, or never opened)
  std::uint64_t open = 0;     // handles open now
};

winhttp_handle_counts current_winhttp_handle_counts();

}  // namespace plx::platform
