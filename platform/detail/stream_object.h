// Handle objects that ReadFile and WriteFile can move bytes through without being files: devices (NUL and
// the devices tests register) today, and any other byte stream a family adds. The files family dispatches
// ReadFile/WriteFile to an object that implements this interface (found with
// std::dynamic_pointer_cast<stream_object> on the handle's object) when it is not one of its own files.
//
// Thread safety: read() and write() may be called from any thread; implementations guard their own state.
#pragma once

#include "platform/types.h"

namespace plx::platform::detail {

class stream_object {
 public:
  virtual ~stream_object() = default;
  // Reads up to `size` bytes; ERROR_SUCCESS with 0 bytes is the end of the stream. Returns a Windows error.
  virtual DWORD read(void* buffer, DWORD size, DWORD& bytes_read) = 0;
  // Writes `size` bytes; returns a Windows error with the count actually written.
  virtual DWORD write(const void* buffer, DWORD size, DWORD& bytes_written) = 0;
};

}  // namespace plx::platform::detail
