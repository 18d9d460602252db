// Objects a thread can wait on (events, mutexes, semaphores, threads, processes, notifications). The wait
// functions take the kernel lock of the objects' machine, ask each object whether it is signalled for the
// calling thread, acquire it (auto-reset, semaphore count, mutex ownership) when the wait is satisfied, and
// otherwise link the calling thread into each object's wait list and sleep until a change to one of them
// wakes it, re-checking at least every poll interval (for states that change without a notification, such
// as a process that was killed).
//
// Thread safety: signalled() and acquire() are called with the kernel lock held.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/detail/kernel_region.h"
#include "platform/handles.h"

namespace plx::platform::detail {

enum class acquire_result { acquired, abandoned };

// The wait list of an object (wait_lists.h): its head, and the owner tag of blocks linked into it. No head:
// nothing will wake a waiter for this object, which then relies on its poll interval.
struct wait_list {
  std::uint32_t* head = nullptr;
  std::uint32_t owner = 0;
};

class waitable : public object {
 public:
  // The machine region the object lives in; all objects of one wait must share it.
  virtual const std::shared_ptr<kernel_mapping>& mapping() const = 0;
  virtual bool signalled(kernel_region& r) = 0;
  virtual acquire_result acquire(kernel_region& r) = 0;
  virtual wait_list waiters(kernel_region& r) = 0;
  // Real-time interval after which a sleeping wait re-checks this object without a notification; -1 for none.
  virtual std::int64_t poll_interval_ns() const { return -1; }
};

}  // namespace plx::platform::detail
