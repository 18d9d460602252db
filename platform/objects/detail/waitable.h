// Objects a thread can wait on (events, mutexes, semaphores, threads, processes, notifications). The wait
// functions take the kernel lock of the objects' machine, ask each object whether it is signalled for the
// calling thread, acquire it (auto-reset, semaphore count, mutex ownership) when the wait is satisfied, and
// otherwise link the calling thread into each object's wait list and sleep until a change to one of them
// wakes it, re-checking at least every poll interval (for states that change without a notification, such
// as a process that was killed).
//
// Thread safety: signalled() and acquire() are called with the kernel lock held; poll_unlocked() without it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/objects/detail/kernel_region.h"
#include "platform/objects/handles.h"

namespace plx::platform::detail {

enum class acquire_result { acquired, abandoned };

// The wait list of an object (wait_lists.h): its head, and the owner tag of blocks linked into it. No head:
// nothing will wake a waiter for this object, which then relies on its poll interval.
struct wait_list {
  std::uint32_t* head = nullptr;
  std::uint32_t owner = 0;
};

class kernel_object;

class waitable : public object {
 public:
  waitable* as_waitable() override { return this; }
  // The object as a kernel object proxy (object_kernel.h), or null.
  virtual kernel_object* as_kernel_object() { return nullptr; }
  // The machine region the object lives in; all objects of one wait share it, but for a wait for any one by a
  // process that went on in its machine's next boot (waits.cpp).
  virtual const std::shared_ptr<kernel_mapping>& mapping() const = 0;
  virtual bool signalled(kernel_region& r) = 0;
  virtual acquire_result acquire(kernel_region& r) = 0;
  virtual wait_list waiters(kernel_region& r) = 0;
  // Real-time interval after which a sleeping wait re-checks this object without a notification; -1 for none.
  virtual std::int64_t poll_interval_ns() const { return -1; }
  // A wait on this object alone, answered without the lock where a state that waiting does not change says
  // it: k_satisfied, k_not_satisfied (an answer only for a wait that does not sleep), or k_ask_under_lock.
  static constexpr int k_ask_under_lock = -1, k_not_satisfied = 0, k_satisfied = 1;
  virtual int poll_unlocked() const { return k_ask_under_lock; }
  // Whether another process may change it (its state lives in the machine-wide region) and poll_unlocked()
  // sees that change; callable without the lock.
  virtual bool changed_by_other_processes() const { return false; }
  // Whether the object is on its way to being signalled by host work that takes Windows no time (a process
  // that is ending, its exit handlers and the host's teardown still running): a timed wait that runs out
  // waits for it, up to a bound in host time.
  virtual bool settling(kernel_region&) { return false; }
};

}  // namespace plx::platform::detail
