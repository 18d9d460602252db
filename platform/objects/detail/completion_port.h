// The handle object of an I/O completion port and the association that handles able to complete I/O carry
// (device handles and filter communication ports derive from completion_target).
//
// Thread safety: any thread; both guard their state.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/objects/handles.h"
#include "platform/objects/io_completion.h"

namespace plx::platform::detail {

class completion_port : public object {
 public:
  struct entry {
    DWORD bytes;
    ULONG_PTR key;
    LPOVERLAPPED overlapped;
    DWORD error;
  };
  explicit completion_port(DWORD concurrency);
  ~completion_port() override;
  object_kind kind() const override { return object_kind::other; }
  void post(const entry& e);
  // False (last error WAIT_TIMEOUT) when nothing came in time.
  bool take(entry& e, DWORD milliseconds);
  DWORD concurrency() const { return concurrency_; }

 private:
  const DWORD concurrency_;
  HANDLE available_;  // a semaphore counting the queued entries: the machine's timed wait
  std::mutex lock_;
  std::deque<entry> queue_;
};

class completion_target {
 public:
  // Shared with the completion hooks of the handle's requests, which may run after the handle closed.
  class association {
   public:
    void set(std::shared_ptr<completion_port> port, ULONG_PTR key);
    // Queues a completion with the handle's key when it is associated; false otherwise.
    bool post(DWORD bytes, LPOVERLAPPED overlapped, DWORD error);

   private:
    std::mutex lock_;
    std::shared_ptr<completion_port> port_;
    ULONG_PTR key_ = 0;
  };
  virtual ~completion_target() = default;
  void associate(std::shared_ptr<completion_port> port, ULONG_PTR key) { association_->set(std::move(port), key); }
  const std::shared_ptr<association>& completions() const { return association_; }

 private:
  std::shared_ptr<association> association_ = std::make_shared<association>();
};

}  // namespace plx::platform::detail
