// Threads that can be resumed through a handle: threads of this process started suspended, and the main
// thread of a child process created suspended. ResumeThread dispatches on this interface.
//
// Thread safety: resume() may be called from any thread.
#pragma once

#include "platform/base/types.h"

namespace plx::platform::detail {

class thread_control {
 public:
  virtual ~thread_control() = default;
  // Decrements the suspend count and starts the thread when it reaches zero; returns the previous count, or
  // (DWORD)-1 with the last error set.
  virtual DWORD resume() = 0;
  virtual DWORD thread_id() const = 0;
};

}  // namespace plx::platform::detail
