// Kernel objects backed by a host file descriptor (files, pipe ends). CreateProcessW gives the descriptor to
// a child as one of its standard handles. An object derives from detail::object and from this interface;
// the descriptor stays owned by the object and open for the object's lifetime.
//
// Thread safety: host_fd() may be called from any thread.
#pragma once

namespace plx::platform::detail {

class fd_object {
 public:
  virtual ~fd_object() = default;
  virtual int host_fd() const = 0;
};

}  // namespace plx::platform::detail
