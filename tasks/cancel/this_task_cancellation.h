// The per-thread stacks of running units of work. Each operating-system thread that runs units of work of the
// task library has a stack of their cancellations, outermost first; a unit pushes itself before its body and
// pops itself after it. Waits, sleeps and blocking calls of the whole system consult the calling thread's
// stack, so cancelling a task (or any unit that encloses it) interrupts every wait made on its behalf.
//
// One registry serves the process: `current_registry()` answers the sibling task module's registry when
// "tasks.dll" is loaded and exports `get_this_taskcancellation`, else this module's own one. The instance is
// a lifetime singleton of longevity 200.
//
// Thread safety: every operation works on the calling thread's stack; the map of stacks is read and changed
// under the registry's lock, a thread looks its own entry up once and remembers it, and a stack's elements are
// changed only by its own thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tasks/cancel/cancellation.h"
#include "tasks/threading/critical_section.h"

namespace plx::tasklib {

class this_task_cancellation_ifc : public versioned_ifc {
 public:
  static constexpr GUID id = {0x97ccb008, 0xb6d1, 0x4424, {0x8b, 0x86, 0x31, 0x8c, 0xdf, 0x24, 0xff, 0x5a}};

  virtual void push(cancellation_ifc* cancellation) = 0;
  virtual void pop() = 0;
  virtual cancellation_ifc* outermost() = 0;
  virtual cancellation_ifc* innermost() = 0;
  virtual bool has_any() = 0;
  // Some element of the calling thread's stack is cancelled.
  virtual bool is_cancelled() = 0;
  // false when the stack is empty.
  virtual bool cancel_innermost() = 0;
  virtual void add_callback(cancellation_callback* callback) = 0;
  virtual void remove_callback(cancellation_callback* callback) = 0;
  // Interruptible sleep; true when the current task is cancelled.
  virtual bool sleep(DWORD milliseconds) = 0;
};

class this_task_cancellation_ifc_2 : public this_task_cancellation_ifc {
 public:
  static constexpr GUID id = {0x1fe2fcb4, 0x59d1, 0x47f0, {0x8a, 0xbd, 0xeb, 0x4a, 0x02, 0xdd, 0x6b, 0xe0}};

  // The first element, from the outermost, that answers sleep_ifc; null when none.
  virtual sleep_ifc* get_sleep_ifc() = 0;
};

class this_task_cancellation_ifc_3 : public this_task_cancellation_ifc_2 {
 public:
  static constexpr GUID id = {0x9d0c5cd1, 0xabca, 0x42e8, {0xa8, 0x63, 0x6a, 0xb2, 0xde, 0xe8, 0x0e, 0xb4}};

  virtual bool contains(cancellation_ifc* cancellation) = 0;
};

namespace cancelation_ifc_impl {

class this_task_cancellation final : public this_task_cancellation_ifc_3 {
 public:
  this_task_cancellation() = default;
  this_task_cancellation(const this_task_cancellation&) = delete;
  this_task_cancellation& operator=(const this_task_cancellation&) = delete;

  void* get_interface(const GUID& interface_id) override;
  void push(cancellation_ifc* cancellation) override;
  void pop() override;
  cancellation_ifc* outermost() override;
  cancellation_ifc* innermost() override;
  bool has_any() override;
  bool is_cancelled() override;
  bool cancel_innermost() override;
  void add_callback(cancellation_callback* callback) override;
  void remove_callback(cancellation_callback* callback) override;
  bool sleep(DWORD milliseconds) override;
  sleep_ifc* get_sleep_ifc() override;
  bool contains(cancellation_ifc* cancellation) override;

 private:
  using stack = std::vector<cancellation_ifc*>;
  // The calling thread's stack, null when it has none. Only the thread itself adds or removes its entry, so
  // it remembers what it found (per registry, told apart by serial) and takes the lock only to change the map.
  stack* find_own();
  void remember(DWORD thread, stack* own) const;
  static std::uint64_t new_serial();

  threading::critical_section lock_;
  std::map<DWORD, stack> stacks_;
  const std::uint64_t serial_ = new_serial();
};

// The process-wide instance: the sibling module's handle and registry (null when none) and an own registry.
struct this_task_cancellation_instance {
  this_task_cancellation_instance();
  ~this_task_cancellation_instance();
  this_task_cancellation_instance(const this_task_cancellation_instance&) = delete;
  this_task_cancellation_instance& operator=(const this_task_cancellation_instance&) = delete;

  HMODULE sibling_module = nullptr;
  this_task_cancellation_ifc* sibling = nullptr;
  this_task_cancellation own;

  this_task_cancellation_ifc& current() { return sibling ? *sibling : own; }
};

inline constexpr unsigned instance_longevity = 200;

}  // namespace cancelation_ifc_impl

// The registry every user works with (the sibling's when there is one); creates the instance on first use.
this_task_cancellation_ifc& current_registry();

}  // namespace plx::tasklib
