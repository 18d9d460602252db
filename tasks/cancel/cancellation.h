// Cancellation of units of work: a flag that is set once, plus the callbacks that want to hear about it.
// `cancel` sets the flag and calls the callbacks registered at that moment, in registration order, on the
// cancelling thread while the object's (re-entrant) lock is held; a callback added after the cancellation is
// never called, and one removed by an earlier callback during the same `cancel` is skipped. The library does
// not own callbacks: whoever registers one keeps it alive until it is removed.
//
// `canceled_exception` is the control-flow signal that the current task was cancelled; it is not a
// std::exception, so generic handlers let it pass.
//
// Thread safety: cancel, add_callback and remove_callback from any thread; is_cancelled needs no lock.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "tasks/cancel/versioned_ifc.h"
#include "tasks/threading/critical_section.h"
#include "tasks/threading/recycled_blocks.h"

namespace plx::tasklib {

class cancellation_ifc;

class cancellation_callback {
 public:
  virtual ~cancellation_callback() = default;
  virtual void on_cancel(cancellation_ifc& cancelled) = 0;
};

class cancellation_ifc : public versioned_ifc {
 public:
  static constexpr GUID id = {0x69befb91, 0x6fc2, 0x4bf3, {0xb2, 0xbf, 0xa1, 0xf0, 0x32, 0x27, 0xbe, 0xd9}};

  // Sets the flag; true when the object was already cancelled before this call (nothing else happens then).
  virtual bool cancel() = 0;
  virtual bool is_cancelled() = 0;
  // Not called for a cancellation that already happened.
  virtual void add_callback(cancellation_callback* callback) = 0;
  // Removes the first registration of the pointer; an unknown pointer is ignored.
  virtual void remove_callback(cancellation_callback* callback) = 0;
};

// The interruptible sleep of a thread (older generation: sleep and wake only).
class sleep_ifc : public versioned_ifc {
 public:
  static constexpr GUID id = {0x4346748c, 0xd2f6, 0x4ef2, {0x89, 0x7c, 0x48, 0xcf, 0xed, 0x3e, 0xfc, 0xab}};

  // Waits up to `milliseconds` for a wake; true when the current task is cancelled.
  virtual bool sleep(DWORD milliseconds) = 0;
  virtual void wake() = 0;
};

class sleep_ifc_2 : public sleep_ifc {
 public:
  static constexpr GUID id = {0x2a24c01a, 0x4cdf, 0x4170, {0xac, 0x1e, 0xda, 0x11, 0x75, 0x91, 0xf9, 0x2d}};

  static constexpr int wait_cancelled = -2;
  static constexpr int wait_timed_out = -1;
  static constexpr int wait_failed = -3;
  static constexpr int wait_woken = -4;

  // Waits for any of the handles or the wake event: the signalled handle's index (an abandoned mutex counts
  // as its index), or one of the negative results above.
  virtual int wait_any(const HANDLE* handles, DWORD count, DWORD milliseconds) = 0;
};

class cancellation_base : public cancellation_ifc {
 public:
  cancellation_base();
  ~cancellation_base() override;
  cancellation_base(const cancellation_base&) = delete;
  cancellation_base& operator=(const cancellation_base&) = delete;

  void* get_interface(const GUID& interface_id) override;
  bool cancel() override;
  bool is_cancelled() override;
  void add_callback(cancellation_callback* callback) override;
  void remove_callback(cancellation_callback* callback) override;

 private:
  struct state {
    std::atomic<unsigned char> cancelled{0};
    threading::critical_section lock;
    // Recycled memory: every task run registers a callback on its task and its worker, and the task is
    // freed on another thread than the one that made it.
    std::vector<cancellation_callback*, threading::recycling_allocator<cancellation_callback*>> callbacks;
  };
  state state_;  // in place: every task has one
};

class canceled_exception : public exceptions::special_handling_exception_base {};

}  // namespace plx::tasklib
