// Handle objects that ReadFile and WriteFile move bytes through without a file position: pipe ends, devices
// (NUL and the devices tests register). The files family dispatches ReadFile/WriteFile to an object that
// implements this interface (std::dynamic_pointer_cast<stream_object> on the handle's object) when it is not
// one of its own files.
//
// Thread safety: read() and write() may be called from any thread; implementations guard their own state.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/types.h"

namespace plx::platform::detail {

class stream_object {
 public:
  virtual ~stream_object() = default;
  // Reads up to `size` bytes, blocking until at least one byte or the end arrives. ERROR_SUCCESS with 0 bytes
  // is the end of a device stream; a pipe reports its end as ERROR_BROKEN_PIPE. ERROR_ACCESS_DENIED on the
  // wrong end of a pipe.
  virtual DWORD read(void* buffer, DWORD size, DWORD& bytes_read) = 0;
  // Writes `size` bytes; returns a Windows error with the count actually written (ERROR_NO_DATA when a pipe
  // has no reader left).
  virtual DWORD write(const void* buffer, DWORD size, DWORD& bytes_written) = 0;
  virtual DWORD flush() { return ERROR_SUCCESS; }
};

}  // namespace plx::platform::detail
