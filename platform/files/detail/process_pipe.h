// One end of an anonymous pipe: a host pipe descriptor (close-on-exec, so only children given it as a
// standard handle hold it) behind a handle that ReadFile/WriteFile reach through stream_object.
//
// Thread safety: as stream_object; the descriptor is closed when the last handle goes.
#pragma once

#include "platform/files/detail/fd_object.h"
#include "platform/files/detail/stream_object.h"
#include "platform/objects/handles.h"

namespace plx::platform::detail {

class pipe_end : public object, public fd_object, public stream_object {
 public:
  pipe_end(int fd, bool reads) : fd_(fd), reads_(reads) {}
  ~pipe_end() override;
  pipe_end(const pipe_end&) = delete;
  pipe_end& operator=(const pipe_end&) = delete;
  object_kind kind() const override { return object_kind::pipe; }
  int host_fd() const override { return fd_; }
  bool reads() const { return reads_; }
  DWORD read(void* buffer, DWORD bytes, DWORD& done) override;
  DWORD write(const void* buffer, DWORD bytes, DWORD& done) override;

 private:
  int fd_;
  bool reads_;
};

}  // namespace plx::platform::detail
