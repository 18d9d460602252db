// Test helpers for explicit synchronisation between threads: a manual-reset event and a latch over the
// machine's events.
//
// Thread safety: set, wait and arrive from any thread.
#pragma once

#include <atomic>

#include "platform/objects/handles.h"
#include "platform/objects/objects.h"

namespace plx::testing {

class event {
 public:
  event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~event() { CloseHandle(handle_); }
  event(const event&) = delete;
  event& operator=(const event&) = delete;
  HANDLE get() const { return handle_; }
  void set() const { SetEvent(handle_); }
  void wait() const { WaitForSingleObject(handle_, INFINITE); }

 private:
  HANDLE handle_;
};

// Set once `count` arrivals happened.
class latch {
 public:
  explicit latch(int count) : left_(count) {}
  void arrive() {
    if (--left_ == 0) done_.set();
  }
  void wait() const { done_.wait(); }

 private:
  std::atomic<int> left_;
  event done_;
};

}  // namespace plx::testing
