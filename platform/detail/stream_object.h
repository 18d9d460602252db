// Kernel objects that ReadFile and WriteFile move bytes through without a file position (pipe ends). The
// file family dispatches synchronous ReadFile/WriteFile on such a handle to these calls.
//
// Thread safety: read and write may be called from any thread; concurrent calls on one end are not ordered.
#pragma once

#include "platform/types.h"

namespace plx::platform::detail {

class stream_object {
 public:
  virtual ~stream_object() = default;
  // Blocks until at least one byte or the end arrives. Returns ERROR_SUCCESS (with *done possibly 0 for a
  // zero-byte request) or the Windows error: ERROR_BROKEN_PIPE at the end, ERROR_ACCESS_DENIED on the wrong
  // end.
  virtual DWORD read(void* buffer, DWORD bytes, DWORD* done) = 0;
  // Writes everything. ERROR_NO_DATA when no reader is left, ERROR_ACCESS_DENIED on the wrong end.
  virtual DWORD write(const void* buffer, DWORD bytes, DWORD* done) = 0;
};

}  // namespace plx::platform::detail
